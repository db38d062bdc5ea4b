#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Signal tools shared by every test: generators, measurements, comparisons.
namespace QuellanTest
{
std::vector<float> Sine(std::size_t length, double frequencyHz, double sampleRate,
                        double amplitude = 1.0, double phaseRad = 0.0);
std::vector<float> Impulse(std::size_t length, std::size_t position = 0, float value = 1.0f);
// Uniform noise in [-amplitude, amplitude), reproducible from the seed.
std::vector<float> Noise(std::size_t length, std::uint32_t seed, float amplitude = 1.0f);
std::vector<double> NoiseDouble(std::size_t length, std::uint32_t seed, double amplitude = 1.0);
// Moves every sample one ulp up or down, at random: the smallest change of
// an input. `state` carries the generator on from one call to the next.
void JitterByOneUlp(std::vector<float>& x, std::uint32_t& state);

// Amplitude of one frequency in a signal, by a single-bin DFT over
// [start, start + count). Returns the linear amplitude of the component.
double ToneAmplitude(const float* x, std::size_t count, double frequencyHz, double sampleRate);
// Gain in dB of output relative to input at one frequency (both measured the
// same way, over the same span).
double GainDb(const std::vector<float>& input, const std::vector<float>& output,
              double frequencyHz, double sampleRate, std::size_t start, std::size_t count);

float Peak(const float* x, std::size_t count);
float Peak(const std::vector<float>& x);
double Rms(const float* x, std::size_t count);
// Index of the first sample whose magnitude exceeds threshold, or -1.
long FirstNonZero(const std::vector<float>& x, float threshold = 0.0f);
long IndexOfPeak(const std::vector<float>& x);
bool AllFinite(const float* x, std::size_t count);
bool AllFinite(const std::vector<float>& x);

// Largest |a - b| over the common length.
double MaxAbsDiff(const std::vector<float>& a, const std::vector<float>& b);
// Residual of a against reference b in dB relative to the reference's peak.
double ResidualDb(const std::vector<float>& a, const std::vector<float>& b);

// Block sizes that a block-size invariance test walks: fixed sizes and a
// seeded random sequence up to maxBlock.
std::vector<std::size_t> RandomBlockSizes(std::size_t total, std::size_t maxBlock, std::uint32_t seed);

double ToDb(double gain);
} // namespace QuellanTest

// gtest helper: compares two float vectors element by element within tol and
// reports the first mismatch.
#define EXPECT_BUFFERS_NEAR(a, b, tol) EXPECT_PRED_FORMAT3(::QuellanTest::BuffersNear, a, b, tol)
#define ASSERT_BUFFERS_NEAR(a, b, tol) ASSERT_PRED_FORMAT3(::QuellanTest::BuffersNear, a, b, tol)

#include <gtest/gtest.h>
namespace QuellanTest
{
::testing::AssertionResult BuffersNear(const char* aExpr, const char* bExpr, const char* tolExpr,
                                       const std::vector<float>& a, const std::vector<float>& b,
                                       double tol);
}
