#pragma once

#include <string>
#include <vector>

namespace velmora::test
{

// How a state or preset built from one hostile text must be taken.
enum class HostileOutcome
{
    refused,       // nothing changes
    heldToLimits   // accepted, with sizes cut to what the product makes
};

struct HostileXmlCase
{
    std::string what;
    std::string text; // a whole XML document whose root claims to be "VelmoraState"
    HostileOutcome outcome;
};

// States and presets that have taken hosts down, or could: entity tricks, deep
// or wide nesting, attributes written twice, huge names and lists, cut text,
// bytes that are not UTF-8, attributes the framework would decode, text it
// would loop on, references it reads otherwise than XML does, and what the
// product does not use.
std::vector<HostileXmlCase> hostileXmlCases();

// What the "heldToLimits" cases hold beyond the limits.
constexpr int kHostileNameLength = 1000000;
constexpr int kHostileLayoutRows = 4000;

} // namespace velmora::test
