#include "DelayLine.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

void DelayLine::assign (std::size_t length)
{
    samples.assign (length, 0.0f);
    writeIndex = 0;
}

void DelayLine::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    writeIndex = 0;
}

float DelayLine::limitDelay (float delay) const noexcept
{
    const auto maxDelay = (float) (samples.size() - 2);
    if (delay > maxDelay)
        return maxDelay;
    // Written so that NaN also lands here: converting it to an index would be undefined.
    if (! (delay >= 1.0f))
        return 1.0f;
    return delay;
}

float DelayLine::read (float delay) const noexcept
{
    const std::size_t n = samples.size();
    if (n < 2)
        return 0.0f;

    delay = limitDelay (delay);

    double position = (double) writeIndex - (double) delay;
    if (position < 0.0)
        position += (double) n;

    const auto index = (std::size_t) position;
    const auto fraction = (float) (position - (double) index);
    const std::size_t next = index + 1 == n ? 0 : index + 1;
    return (1.0f - fraction) * samples[index] + fraction * samples[next];
}

DelayTap DelayLine::makeTap (float delay) const noexcept
{
    if (samples.size() < 2)
        return {};

    delay = limitDelay (delay);

    // writeIndex - delay is exact in double, so its fractional part is 1 - (delay - floor (delay))
    // whatever the write index: the tap only has to step back one slot more. Both
    // differences are exact in float. The delay is not negative, so truncation is floor.
    const auto whole = (std::size_t) delay;
    const float part = delay - (float) whole;
    DelayTap tap;
    tap.back = whole + (part > 0.0f ? 1 : 0);
    tap.fraction = part > 0.0f ? 1.0f - part : 0.0f;
    return tap;
}

} // namespace velmora
