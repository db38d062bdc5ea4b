#pragma once

// Real FFT of one power-of-two size, in place on a packed half spectrum.
//
// Packed layout of N floats: [0] X[0], [1] X[N/2], [2k], [2k+1] re/im of X[k].
// Forward:  X[k] = sum x[n] e^(+2 pi i k n / N), unscaled.
// Inverse:  x[n] = (1/N) sum X[k] e^(-2 pi i k n / N).
// Callers allocate N + 2 floats; the two floats after N are never touched.
// Arrays must be 16-byte aligned.

namespace Orv::Dax::TK::FFT
{
class OneShot
{
public:
    explicit OneShot(int size);
    ~OneShot();
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    void Forward(float* data);
    void Inverse(float* data);

    int Size() const { return size; }

    // Builds the plans of every power-of-two size from minSize to maxSize so
    // that later constructions never run the planner.
    static void PrepareSizes(int minSize, int maxSize);

    // FFTW plans of one size; defined in the source file only.
    struct Plans;

private:
    float* realWork = nullptr;    // N floats: aligned input/output staging
    float* complexWork = nullptr; // N + 2 floats: FFTW's half-complex array
    const Plans* plans = nullptr;
    int size = 0;
    int halfSize = 0;
    int log2Size = 0;
    float inverseScale = 0.0f; // 1/N
};

// Real FFT for the partitioned convolution engines, out of place, on FFTW's
// real transform, in the engines' spectrum layout: N floats, the real parts
// of bins 0 .. M-1 (M = N/2) in order and then their imaginary parts, DC in
// the real and Nyquist in the imaginary slot of position 0. Forward is the
// plain DFT (kernel e^-, unscaled); Inverse returns N times the signal. Sizes
// 64 to 8192. The transforms allocate nothing; one object serves one thread
// at a time (it works in its own arrays).
class SplitReal
{
public:
    static constexpr int scMinSize = 64;
    static constexpr int scMaxSize = 8192;

    // Allocates the work arrays and finds the size's plans, planning them the
    // first time (PrepareSizes does that ahead, off the audio thread).
    explicit SplitReal(int size);
    ~SplitReal();
    SplitReal(const SplitReal&) = delete;
    SplitReal& operator=(const SplitReal&) = delete;

    // in: N samples; spectrum: N floats. The arrays must not overlap; they
    // need no particular alignment (aligned input skips a staging copy).
    void Forward(const float* in, float* spectrum) const;
    // The same for a signal that is zero from N/2 on: reads in[0 .. N/2) only.
    void ForwardHalf(const float* in, float* spectrum) const;
    // spectrum (overwritten) to N samples in out; the arrays must not overlap.
    void Inverse(float* spectrum, float* out) const;

    int Size() const { return size; }

    static void PrepareSizes(int minSize, int maxSize);

private:
    void ForwardFrom(const float* alignedIn, float* spectrum) const;

    const OneShot::Plans* plans = nullptr;
    float* bins = nullptr;    // N + 2 floats: FFTW's interleaved half spectrum
    float* staging = nullptr; // N floats: aligned or zero-padded input, output
    int size = 0;
};

// SplitReal's transforms, same layout and scale, through FFTW's complex
// transform of N/2 points (the even samples as real parts, the odd ones as
// imaginary parts) and a twiddle pass of our own that separates the two
// halves' spectra. FFTW's real transforms at these sizes run its slower
// vector codelets; this way costs about half. It rounds apart from
// SplitReal, so only the fast kernels use it. Sizes 64 to 8192.
class SplitRealByHalf
{
public:
    explicit SplitRealByHalf(int size);
    ~SplitRealByHalf();
    SplitRealByHalf(const SplitRealByHalf&) = delete;
    SplitRealByHalf& operator=(const SplitRealByHalf&) = delete;

    void Forward(const float* in, float* spectrum) const;
    void ForwardHalf(const float* in, float* spectrum) const;
    void Inverse(float* spectrum, float* out) const;

    int Size() const { return size; }

    static void PrepareSizes(int minSize, int maxSize);

private:
    void ForwardFrom(const float* alignedIn, float* spectrum) const;

    const OneShot::Plans* plans = nullptr;
    float* bins = nullptr;      // N + 2 floats: the half-size spectrum, interleaved, and a copy of its bin 0
    float* staging = nullptr;   // N floats: aligned input or output
    float* padded = nullptr;    // N floats: ForwardHalf's input, zero from N/2 on
    float* twiddles = nullptr;  // N floats: cos and -sin of 2 pi k / N, k < N/2
    int size = 0;
};
} // namespace Orv::Dax::TK::FFT
