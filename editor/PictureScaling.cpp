#include "PictureScaling.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define VELMORA_SSE2 1
#endif

namespace velmora
{

namespace
{
// The framework's steps across one span: from n1 to n2 in `steps` integer
// steps, the remainder spread as a line-drawing algorithm spreads it.
struct SpanSteps
{
    SpanSteps (int n1, int n2, int steps, int offset)
        : numSteps (steps), step ((n2 - n1) / steps), modulo ((n2 - n1) % steps), n (n1 + offset)
    {
        remainder = modulo;
        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }
        modulo -= numSteps;
    }

    int next()
    {
        const int current = n;
        modulo += remainder;
        n += step;
        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }
        return current;
    }

    int numSteps, step, modulo, remainder = 0, n;
};

// Position of pixel centres in 1/256 source pixels, as the framework takes
// them: half a pixel in, then half a source pixel back.
constexpr float kCentre = 0.5f;
constexpr int kCentreBack = -128;

// One output column or row: the two source pixels it blends and the weight
// of the second in 1/256. Outside the inner pixels it takes the nearest one.
struct Tap
{
    int first, second, weight;
};

Tap tapAt (int position, int last)
{
    const int whole = position >> 8;
    if (whole >= 0 && whole < last)
        return { whole, whole + 1, position & 255 };
    const int nearest = whole < 0 ? 0 : last;
    return { nearest, nearest, 0 };
}
// The runs of one row that the framework's clip to the picture's outline
// gives, with the extra alpha each is blended with over the empty target.
struct Run
{
    int x, count;
    std::uint32_t alpha; // 256: opaque copy
};

struct RunsOfRows
{
    explicit RunsOfRows (int height) : rows ((size_t) height) {}

    void setEdgeTableYPos (int y) { row = y; }
    void handleEdgeTablePixel (int x, int level) { add (x, 1, (std::uint32_t) level); }
    void handleEdgeTablePixelFull (int x) { add (x, 1, 256); }
    void handleEdgeTableLine (int x, int count, int level) { add (x, count, level < 0xfe ? (std::uint32_t) level : 256); }
    void handleEdgeTableLineFull (int x, int count) { add (x, count, 256); }

    void add (int x, int count, std::uint32_t alpha)
    {
        if (row >= 0 && row < (int) rows.size())
            rows[(size_t) row].push_back ({ x, count, alpha });
    }

    std::vector<std::vector<Run>> rows;
    int row = -1;
};

// One source row blended between the two pixels of every column, in 1/256
// levels: (256 - w) a + w b, at most 65280, so exact in 16 bits.
void blendAcross (const std::uint8_t* line, const std::vector<Tap>& columns, std::uint16_t* out)
{
   #if VELMORA_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (const auto& column : columns)
    {
        std::int32_t first, second;
        std::memcpy (&first, line + column.first * 4, 4);
        std::memcpy (&second, line + column.second * 4, 4);
        const auto pixels = _mm_unpacklo_epi8 (_mm_unpacklo_epi32 (_mm_cvtsi32_si128 (first), _mm_cvtsi32_si128 (second)), zero);
        const auto w1 = (short) column.weight, w0 = (short) (256 - column.weight);
        const auto weighted = _mm_mullo_epi16 (pixels, _mm_set_epi16 (w1, w1, w1, w1, w0, w0, w0, w0));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (out), _mm_add_epi16 (weighted, _mm_unpackhi_epi64 (weighted, weighted)));
        out += 4;
    }
   #else
    for (const auto& column : columns)
    {
        const auto* first = line + column.first * 4;
        const auto* second = line + column.second * 4;
        const auto w1 = (std::uint32_t) column.weight, w0 = 256 - w1;
        for (int c = 0; c < 4; ++c)
            *out++ = (std::uint16_t) (w0 * first[c] + w1 * second[c]);
    }
   #endif
}

// Two blended rows blended down into 8-bit channels, rounded as the
// framework rounds: (32768 + (256 - w) top + w bottom) / 65536.
void blendDown (const std::uint16_t* top, const std::uint16_t* bottom, std::uint32_t w0, std::uint32_t w1,
                std::uint8_t* out, size_t begin, size_t end)
{
    size_t i = begin;
   #if VELMORA_SSE2
    const auto weight0 = _mm_set1_epi16 ((short) w0), weight1 = _mm_set1_epi16 ((short) w1);
    const auto half = _mm_set1_epi32 (32768);
    const auto product = [] (__m128i values, __m128i weight, bool high)
    {
        const auto low16 = _mm_mullo_epi16 (values, weight), high16 = _mm_mulhi_epu16 (values, weight);
        return high ? _mm_unpackhi_epi16 (low16, high16) : _mm_unpacklo_epi16 (low16, high16);
    };
    for (; i + 8 <= end; i += 8)
    {
        const auto t = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (top + i));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bottom + i));
        const auto low = _mm_srli_epi32 (_mm_add_epi32 (_mm_add_epi32 (product (t, weight0, false), product (b, weight1, false)), half), 16);
        const auto high = _mm_srli_epi32 (_mm_add_epi32 (_mm_add_epi32 (product (t, weight0, true), product (b, weight1, true)), half), 16);
        const auto words = _mm_packs_epi32 (low, high);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + i), _mm_packus_epi16 (words, words));
    }
   #endif
    for (; i < end; ++i)
        out[i] = (std::uint8_t) ((32768u + w0 * top[i] + w1 * bottom[i]) >> 16);
}

bool sameRuns (const std::vector<Run>& a, const std::vector<Run>& b)
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(), [] (const Run& p, const Run& q) { return p.x == q.x && p.count == q.count; });
}
} // namespace

juce::Image rescalePicture (const juce::Image& picture, int width, int height)
{
    const int sourceWidth = picture.getWidth();
    const int sourceHeight = picture.getHeight();
    const auto transform = juce::AffineTransform::scale ((float) width / (float) sourceWidth,
                                                         (float) height / (float) sourceHeight);
    const auto framework = [&] { return picture.rescaled (width, height, juce::Graphics::highResamplingQuality); };

    // The framework copies nearly unscaled pictures instead of blending them.
    const bool nearlyUnscaled = std::abs (transform.mat00 - 1.0f) < 0.002f && std::abs (transform.mat11 - 1.0f) < 0.002f;
    if (! picture.isARGB() || width <= 0 || height <= 0 || sourceWidth < 2 || sourceHeight < 2 || nearlyUnscaled)
        return framework();

    // Which target pixels the picture covers, and how far, as the framework works it out.
    const juce::Rectangle<int> targetBounds (width, height);
    juce::EdgeTable covered ((juce::RectangleList<int> (targetBounds)));
    {
        juce::Path outline;
        outline.addRectangle (picture.getBounds());
        covered.clipToEdgeTable (juce::EdgeTable (covered.getMaximumBounds(), outline, transform));
    }
    RunsOfRows runs (height);
    covered.iterate (runs);

    // Every row has the same runs; only their coverage differs.
    const std::vector<Run>* pattern = nullptr;
    for (const auto& row : runs.rows)
        if (! row.empty())
        {
            if (pattern == nullptr)
                pattern = &row;
            else if (! sameRuns (row, *pattern))
                return framework();
        }
    if (pattern == nullptr)
        return juce::Image (juce::Image::ARGB, width, height, true);

    // Where a run starts on a row in source pixels, as the framework steps it.
    const auto inverse = transform.inverted();
    const auto sourceStart = [&inverse] (const Run& run, int row, int& x1, int& x2, int& y)
    {
        float fx1 = (float) run.x + kCentre, fy1 = (float) row + kCentre;
        float fx2 = fx1 + (float) run.count, fy2 = fy1;
        inverse.transformPoints (fx1, fy1, fx2, fy2);
        x1 = (int) (fx1 * 256.0f);
        x2 = (int) (fx2 * 256.0f);
        y = (int) (fy1 * 256.0f);
        return y == (int) (fy2 * 256.0f);
    };

    // The columns step alike on every row.
    std::vector<Tap> columns ((size_t) width, Tap { 0, 0, 0 });
    for (const auto& run : *pattern)
    {
        int x1, x2, y;
        sourceStart (run, 0, x1, x2, y);
        SpanSteps steps (x1, x2, run.count, kCentreBack);
        for (int x = run.x; x < run.x + run.count; ++x)
            columns[(size_t) x] = tapAt (steps.next(), sourceWidth - 1);
    }

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    juce::Image result (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData target (result, juce::Image::BitmapData::readWrite);
    if (source.pixelStride != 4 || target.pixelStride != 4)
        return framework();

    // A source row blended across, in 1/256 levels per channel; the last two
    // rows are kept, as neighbouring output rows mostly share them.
    const size_t channels = (size_t) width * 4;
    struct Blended
    {
        int row = -1;
        std::vector<std::uint16_t> values;
    };
    std::array<Blended, 2> blended;
    const auto blendedRow = [&] (int row, int keep) -> const std::uint16_t*
    {
        for (auto& b : blended)
            if (b.row == row)
                return b.values.data();

        auto& b = blended[blended[0].row == keep ? 1 : 0];
        b.row = row;
        b.values.resize (channels);
        blendAcross (source.getLinePointer (row), columns, b.values.data());
        return b.values.data();
    };

    for (int y = 0; y < height; ++y)
    {
        const auto& row = runs.rows[(size_t) y];
        if (row.empty())
            continue;

        int x1, x2, sourceY;
        if (! sourceStart (row.front(), y, x1, x2, sourceY)) // not a plain scale after all
            return framework();

        const auto tap = tapAt (sourceY + kCentreBack, sourceHeight - 1);
        const auto* top = blendedRow (tap.first, -1);
        const auto* bottom = blendedRow (tap.second, tap.first);
        const auto w1 = (std::uint32_t) tap.weight, w0 = 256 - w1;
        auto* out = target.getLinePointer (y);

        for (const auto& run : row)
        {
            const size_t begin = (size_t) run.x * 4, end = begin + (size_t) run.count * 4;
            blendDown (top, bottom, w0, w1, out, begin, end);

            if (run.alpha < 256) // blended over the empty target with that much alpha
                for (size_t i = begin; i < end; ++i)
                    out[i] = (std::uint8_t) ((out[i] * run.alpha) >> 8);
        }
    }
    return result;
}

} // namespace velmora
