// Generates the chain's six impulse responses (three flows, left and right)
// as a C++ table at 96 kHz.
//
// Each response is the minimum-phase realisation of a smooth analogue-style
// magnitude: a subsonic coupling high-pass, a gentle low shelf, and a
// high-frequency roll-off above the audio band. Minimum phase puts as much
// energy as possible into the first sample and rings the least for a given
// magnitude, which is the "analogue" character we want. The roll-off corner
// is solved so that the first (and largest) sample has the value asked for,
// because a minimum-phase response starts at exp(mean log |H|).
//
// Usage: quellan_chain_ir <output.cpp>
// The output is deterministic (double arithmetic only, no randomness).

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 96000.0;
constexpr int kLength = 9600;       // 100 ms at 96 kHz
constexpr int kOnset = 16;          // leading zero samples
constexpr int kFftSize = 1 << 18;   // long enough that the cepstrum does not wrap
constexpr int kFadeSamples = 1920;  // 20 ms raised-cosine fade to an exact zero

using Complex = std::complex<double>;

void Fft(std::vector<Complex>& a, bool inverse)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double ang = 2.0 * kPi / double(len) * (inverse ? 1.0 : -1.0);
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                // Twiddles computed directly: no accumulated rounding drift.
                const Complex w(std::cos(ang * double(k)), std::sin(ang * double(k)));
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
    if (inverse)
        for (auto& v : a)
            v /= double(n);
}

struct Colour
{
    const char* name;
    double highPassHz;   // 2nd-order subsonic coupling high-pass
    double highPassQ;
    double shelfDb;      // 1st-order low shelf (boost below shelfHz)
    double shelfHz;
    double rollOffQ;     // 2nd-order roll-off above the band; its corner is solved
    double firstSample;  // wanted value of the largest (first) sample
};

// Magnitude of the analogue prototype at f Hz for a roll-off corner fc.
double Magnitude(const Colour& c, double f, double fc)
{
    const Complex s(0.0, 2.0 * kPi * f);
    const double wh = 2.0 * kPi * c.highPassHz;
    const Complex hp = s * s / (s * s + s * (wh / c.highPassQ) + wh * wh);
    const double ws = 2.0 * kPi * c.shelfHz;
    const double g = std::pow(10.0, c.shelfDb / 20.0);
    const Complex shelf = (s + ws * g) / (s + ws);
    const double wl = 2.0 * kPi * fc;
    const Complex lp = wl * wl / (s * s + s * (wl / c.rollOffQ) + wl * wl);
    return std::abs(hp * shelf * lp);
}

double LogMagnitude(const Colour& c, double f, double fc)
{
    return std::log(std::max(Magnitude(c, f, fc), 1e-7)); // floor at -140 dB (DC of the high-pass)
}

// exp(mean log |H|) over the whole circle: the first sample of the
// minimum-phase response.
double FirstSample(const Colour& c, double fc)
{
    double sum = 0.0;
    for (int k = 0; k < kFftSize; ++k)
    {
        const int kk = k <= kFftSize / 2 ? k : kFftSize - k;
        sum += LogMagnitude(c, kk * kRate / kFftSize, fc);
    }
    return std::exp(sum / kFftSize);
}

double SolveCorner(const Colour& c)
{
    double lo = 5000.0, hi = 200000.0; // first sample grows with the corner
    for (int i = 0; i < 60; ++i)
    {
        const double mid = std::sqrt(lo * hi);
        if (FirstSample(c, mid) < c.firstSample)
            lo = mid;
        else
            hi = mid;
    }
    return std::sqrt(lo * hi);
}

std::vector<double> MinimumPhase(const Colour& c, double fc)
{
    std::vector<Complex> a(kFftSize);
    for (int k = 0; k < kFftSize; ++k)
    {
        const int kk = k <= kFftSize / 2 ? k : kFftSize - k;
        a[k] = LogMagnitude(c, kk * kRate / kFftSize, fc);
    }
    Fft(a, true); // real cepstrum
    for (int n = 1; n < kFftSize / 2; ++n)
        a[n] *= 2.0;
    for (int n = kFftSize / 2 + 1; n < kFftSize; ++n)
        a[n] = 0.0;
    Fft(a, false);
    for (auto& v : a)
        v = std::exp(v);
    Fft(a, true);
    std::vector<double> h(kFftSize);
    for (int n = 0; n < kFftSize; ++n)
        h[n] = a[n].real();
    return h;
}

std::vector<float> MakeResponse(const Colour& c, double& cornerOut)
{
    cornerOut = SolveCorner(c);
    const std::vector<double> h = MinimumPhase(c, cornerOut);
    std::vector<float> out(kLength, 0.0f);
    const int body = kLength - kOnset;
    for (int n = 0; n < body; ++n)
    {
        double w = 1.0;
        const int fromEnd = body - 1 - n; // 0 at the last sample
        if (fromEnd < kFadeSamples)
            w = 0.5 - 0.5 * std::cos(kPi * double(fromEnd) / double(kFadeSamples));
        out[kOnset + n] = static_cast<float>(h[n] * w);
    }
    out[kLength - 1] = 0.0f;
    return out;
}

void WriteTable(std::FILE* f, const char* name, const std::vector<float>& v)
{
    std::fprintf(f, "const float %s[gcChainIRLength] = {\n", name);
    for (int i = 0; i < kLength; ++i)
    {
        // %.9g round-trips a float; a literal needs a point or an exponent.
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", double(v[i]));
        const std::string literal = std::string(text) + (std::strpbrk(text, ".e") ? "f" : ".0f");
        std::fprintf(f, "%s%s,", (i % 8) == 0 ? "    " : " ", literal.c_str());
        if (i % 8 == 7 || i == kLength - 1)
            std::fprintf(f, "\n");
    }
    std::fprintf(f, "};\n\n");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }

    // The tube-limiter flows colour a little more (warmer low end, earlier
    // roll-off); the flow without a tube limiter is the most transparent.
    // Left and right differ slightly, as two channels of real hardware do.
    const Colour colours[6] = {
        {"gcOspreyChainIR_L", 9.0, 0.62, 0.55, 110.0, 0.58, 0.560},
        {"gcOspreyChainIR_R", 9.4, 0.60, 0.50, 104.0, 0.57, 0.565},
        {"gcKestrelChainIR_L", 8.2, 0.64, 0.45, 95.0, 0.60, 0.585},
        {"gcKestrelChainIR_R", 8.6, 0.62, 0.42, 99.0, 0.60, 0.590},
        {"gcChainIR_L", 7.5, 0.66, 0.25, 80.0, 0.62, 0.615},
        {"gcChainIR_R", 7.8, 0.65, 0.22, 84.0, 0.62, 0.620},
    };

    std::FILE* f = std::fopen(argv[1], "w");
    if (!f)
    {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by tools/chain_ir (quellan_chain_ir). Do not edit by hand.\n");
    std::fprintf(f, "// Six 100 ms chain responses at 96 kHz, minimum phase, onset at sample %d.\n\n", kOnset);
    std::fprintf(f, "#include \"chain/ChainImpulseResponses.h\"\n\n");
    std::fprintf(f, "namespace Orv::Dax::FX::Quellan::Chain\n{\n");
    for (const Colour& c : colours)
    {
        double corner = 0.0;
        const std::vector<float> r = MakeResponse(c, corner);
        std::fprintf(f, "// roll-off %.0f Hz (Q %.2f), low shelf %+.2f dB at %.0f Hz, high-pass %.1f Hz\n",
                     corner, c.rollOffQ, c.shelfDb, c.shelfHz, c.highPassHz);
        WriteTable(f, c.name, r);
        std::fprintf(stderr, "%s: corner %.1f Hz, first %.6f\n", c.name, corner, double(r[kOnset]));
    }
    std::fprintf(f, "} // namespace Orv::Dax::FX::Quellan::Chain\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
