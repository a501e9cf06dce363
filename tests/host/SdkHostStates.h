#pragma once

// Stored states and response files as a test host makes and edits them,
// without the framework: the plug-in's XML inside its container, edited as
// text, and WAV files written byte by byte.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test
{

// The plug-in's part of a stored state: "VC2!", the length of its XML, the
// XML, a zero byte, then the wrapper's own data.
inline std::string stateXml (const std::vector<char>& blob)
{
    if (blob.size() <= 8 || std::string (blob.begin(), blob.begin() + 4) != "VC2!")
        return {};
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= (std::uint32_t) (std::uint8_t) blob[(size_t) (4 + i)] << (8 * i);
    return std::string (blob.begin() + 8, blob.begin() + 8 + (std::ptrdiff_t) std::min<size_t> (length, blob.size() - 8));
}

inline std::vector<char> withStateXml (const std::vector<char>& blob, const std::string& xml)
{
    const auto tail = std::min (blob.size(), 8 + stateXml (blob).size() + 1);
    std::vector<char> result (blob.begin(), blob.begin() + 4);
    for (int i = 0; i < 4; ++i)
        result.push_back ((char) ((xml.size() >> (8 * i)) & 0xff));
    result.insert (result.end(), xml.begin(), xml.end());
    result.push_back (0);
    result.insert (result.end(), blob.begin() + (std::ptrdiff_t) tail, blob.end());
    return result;
}

// Where the text of a parameter's value starts, or npos.
inline size_t paramValueAt (const std::string& xml, const char* id)
{
    const auto key = std::string ("<PARAM id=\"") + id + "\" value=\"";
    const auto at = xml.find (key);
    return at == std::string::npos ? at : at + key.size();
}

inline double paramValue (const std::string& xml, const char* id)
{
    const auto at = paramValueAt (xml, id);
    return at == std::string::npos ? std::nan ("") : std::strtod (xml.c_str() + at, nullptr);
}

inline std::string withParamValue (std::string xml, const char* id, const char* value)
{
    const auto at = paramValueAt (xml, id);
    if (at != std::string::npos)
        xml.replace (at, xml.find ('"', at) - at, value);
    return xml;
}

// An attribute of the root element: its value's place and length, or npos.
inline std::pair<size_t, size_t> rootAttributeAt (const std::string& xml, const std::string& name)
{
    const auto root = xml.find ("<VelmoraState");
    const auto end = root == std::string::npos ? root : xml.find ('>', root);
    const auto at = root == std::string::npos ? root : xml.find (" " + name + "=\"", root);
    if (at == std::string::npos || at > end)
        return { std::string::npos, 0 };
    const auto start = at + name.size() + 3;
    return { start, xml.find ('"', start) - start };
}

inline std::string rootAttribute (const std::string& xml, const std::string& name)
{
    const auto [at, length] = rootAttributeAt (xml, name);
    return at == std::string::npos ? std::string() : xml.substr (at, length);
}

// The path of the state's response, or none.
inline std::string withImpulsePath (std::string xml, const std::string& path)
{
    const std::string name = "impulsePath";
    if (const auto [at, length] = rootAttributeAt (xml, name); at != std::string::npos)
        xml.erase (at - name.size() - 3, length + name.size() + 4);
    if (! path.empty())
        xml.insert (xml.find ("<VelmoraState") + 13, " " + name + "=\"" + path + "\"");
    return xml;
}

// The side of a response that carries its click; the other is silent.
enum class Side { left, right };

// A 16-bit stereo WAV file of 100 ms: a click on one side at its start,
// silence on the other. The convolution gives the silent side nothing, which
// tells that response from the room, from silence and from the other side's.
inline void writeClickResponse (const std::filesystem::path& file, Side side, double rate)
{
    const auto put = [] (std::ofstream& out, std::uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.put ((char) ((value >> (8 * i)) & 0xff));
    };
    const auto length = (std::uint32_t) (rate / 10);
    const std::uint32_t dataBytes = length * 2 * 2;
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out.write ("RIFF", 4);
    put (out, 36 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    put (out, 16, 4);
    put (out, 1, 2); // PCM
    put (out, 2, 2);
    put (out, (std::uint32_t) rate, 4);
    put (out, (std::uint32_t) rate * 4, 4);
    put (out, 4, 2);
    put (out, 16, 2);
    out.write ("data", 4);
    put (out, dataBytes, 4);
    for (std::uint32_t i = 0; i < length; ++i)
        for (const auto s : { Side::left, Side::right })
            put (out, i == 0 && s == side ? 32767u : 0u, 2);
}

} // namespace velmora::test
