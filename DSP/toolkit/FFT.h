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
    static const Plans* GetPlans(int size);

    float* realWork = nullptr;    // N floats: aligned input/output staging
    float* complexWork = nullptr; // N + 2 floats: FFTW's half-complex array
    const Plans* plans = nullptr;
    int size = 0;
    int halfSize = 0;
    int log2Size = 0;
    float inverseScale = 0.0f; // 1/N
};
} // namespace Orv::Dax::TK::FFT
