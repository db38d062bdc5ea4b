#pragma once

#include "FinchCompModule.h"

#include <emmintrin.h>

#include <cstring>
#include <initializer_list>

namespace Orv::Dax::FX::Sable::FinchComp
{
// The per-sample recursion of Module::Process with the mid detector in lane 0
// and the side detector in lane 1 of SSE2 registers, for a block: the two
// detectors are independent, so one instruction steps both, and the diode's
// charge/discharge decision is a lane mask instead of a branch that noise
// mispredicts. Each lane does the arithmetic of one channel in the same order
// as the scalar form, so the results are the same bit for bit. The constructor
// copies the module's state, StoreTo writes it back after the block.
class Lanes
{
public:
    explicit Lanes(const Module& m)
    {
        const Module::Detector& d0 = m.mid;
        const Module::Detector& d1 = m.side;
        shB0 = Pair(d0.shelf.b0, d1.shelf.b0);
        shB1 = Pair(d0.shelf.b1, d1.shelf.b1);
        shA = Pair(d0.shelf.a, d1.shelf.a);
        shX = Pair(d0.shelf.xPrev, d1.shelf.xPrev);
        shY = Pair(d0.shelf.yPrev, d1.shelf.yPrev);
        c1B0 = Pair(d0.section1.b0, d1.section1.b0);
        c1B1 = Pair(d0.section1.b1, d1.section1.b1);
        c1A = Pair(d0.section1.a, d1.section1.a);
        x1 = Pair(d0.section1.x1, d1.section1.x1);
        y1 = Pair(d0.section1.y1, d1.section1.y1);
        x2 = Pair(d0.section1.x2, d1.section1.x2);
        y2 = Pair(d0.section1.y2, d1.section1.y2);
        c2B0 = Pair(d0.section2.b0, d1.section2.b0);
        c2B1 = Pair(d0.section2.b1, d1.section2.b1);
        c2A = Pair(d0.section2.a, d1.section2.a);
        s2X = Pair(d0.section2.xPrev, d1.section2.xPrev);
        s2Y = Pair(d0.section2.yPrev, d1.section2.yPrev);
        c3B0 = Pair(d0.section3.b0, d1.section3.b0);
        c3B1 = Pair(d0.section3.b1, d1.section3.b1);
        c3A = Pair(d0.section3.a, d1.section3.a);
        s3X = Pair(d0.section3.xPrev, d1.section3.xPrev);
        s3Y = Pair(d0.section3.yPrev, d1.section3.yPrev);
        // Every step leaves sections 2 and 3 remembering path 1 and 2's last
        // outputs and the voltages; only state written from outside differs.
        settled = true;
        for (const Module::Detector* d : {&d0, &d1})
            settled = settled && Same(d->section2.xPrev, d->section1.y1) && Same(d->section3.xPrev, d->section1.y2);
        settled = settled && Same(d0.section2.yPrev, m.voltages[0]) && Same(d0.section3.yPrev, m.voltages[1]) &&
                  Same(d1.section2.yPrev, m.voltages[2]) && Same(d1.section3.yPrev, m.voltages[3]);
        v1 = Pair(m.voltages[0], m.voltages[2]);
        v2 = Pair(m.voltages[1], m.voltages[3]);
        f1 = Pair(m.dischargeFactors[0], m.dischargeFactors[2]);
        f2 = Pair(m.dischargeFactors[1], m.dischargeFactors[3]);

        // Smoothers: input gains and ratios in one register, the output
        // gains in another; the unused lanes stay at zero.
        const ParameterSmoother* a[4] = {&m.midInputGain, &m.sideInputGain, &m.midRatio, &m.sideRatio};
        gB0 = _mm_setr_ps(a[0]->lowpass.b0, a[1]->lowpass.b0, a[2]->lowpass.b0, a[3]->lowpass.b0);
        gB1 = _mm_setr_ps(a[0]->lowpass.b1, a[1]->lowpass.b1, a[2]->lowpass.b1, a[3]->lowpass.b1);
        gA1 = _mm_setr_ps(a[0]->lowpass.a1, a[1]->lowpass.a1, a[2]->lowpass.a1, a[3]->lowpass.a1);
        gT = _mm_setr_ps(a[0]->target, a[1]->target, a[2]->target, a[3]->target);
        gS = _mm_setr_ps(a[0]->lowpass.state, a[1]->lowpass.state, a[2]->lowpass.state, a[3]->lowpass.state);
        const ParameterSmoother& o0 = m.outputGain;
        const ParameterSmoother& o1 = m.sideOutputGain;
        oB0 = _mm_setr_ps(o0.lowpass.b0, o1.lowpass.b0, 0.0f, 0.0f);
        oB1 = _mm_setr_ps(o0.lowpass.b1, o1.lowpass.b1, 0.0f, 0.0f);
        oA1 = _mm_setr_ps(o0.lowpass.a1, o1.lowpass.a1, 0.0f, 0.0f);
        oT = _mm_setr_ps(o0.target, o1.target, 0.0f, 0.0f);
        oS = _mm_setr_ps(o0.lowpass.state, o1.lowpass.state, 0.0f, 0.0f);

        env = _mm_set_ss(m.meterFollower.envelope);
        attack = _mm_set_ss(m.meterFollower.attackCoeff);
        release = _mm_set_ss(m.meterFollower.releaseCoeff);
    }

    // After at least one step. The mono path runs only the mid lane: the
    // side lane's state is not written back. The meter reads the last
    // sample's envelope.
    void StoreTo(Module& m, bool stereo) const
    {
        const int lanes = stereo ? 2 : 1;
        Module::Detector* d[2] = {&m.mid, &m.side};
        for (int k = 0; k < lanes; ++k)
        {
            d[k]->shelf.xPrev = Lane(shX, k);
            d[k]->shelf.yPrev = Lane(shY, k);
            d[k]->section1.x1 = Lane(x1, k);
            d[k]->section1.y1 = Lane(y1, k);
            d[k]->section1.x2 = Lane(x2, k);
            d[k]->section1.y2 = Lane(y2, k);
            d[k]->section2.xPrev = Lane(y1, k);
            d[k]->section2.yPrev = Lane(v1, k);
            d[k]->section3.xPrev = Lane(y2, k);
            d[k]->section3.yPrev = Lane(v2, k);
            m.voltages[2 * k] = Lane(v1, k);
            m.voltages[2 * k + 1] = Lane(v2, k);
        }
        alignas(16) float g[4];
        alignas(16) float o[4];
        _mm_store_ps(g, gS);
        _mm_store_ps(o, oS);
        m.midInputGain.lowpass.state = g[0];
        m.midRatio.lowpass.state = g[2];
        m.outputGain.lowpass.state = o[0];
        if (stereo)
        {
            m.sideInputGain.lowpass.state = g[1];
            m.sideRatio.lowpass.state = g[3];
            m.sideOutputGain.lowpass.state = o[1];
        }
        m.meterFollower.envelope = _mm_cvtss_f32(env);
        m.meterGain.store(_mm_cvtss_f32(env) * m.meterFollower.outputGain, std::memory_order_relaxed);
    }

    // Until Settled(), the first step of a block must be a full one: it also
    // reads the sections' own memories.
    bool Settled() const { return settled; }

    // One stereo frame; the results may overwrite the inputs.
    template <bool Full = false>
    __attribute__((always_inline)) inline void Step(float l, float r, float& outL, float& outR)
    {
        const __m128 g = SmoothStep(gB0, gB1, gA1, gT, gS); // gm, gs, km, ks
        const __m128 sum = _mm_cvtpd_ps(_mm_add_pd(v1, v2));
        const __m128 kv = _mm_mul_ps(_mm_movehl_ps(g, g), sum); // km (vm1 + vm2), ks (vs1 + vs2)
        const __m128 c = _mm_sub_ps(_mm_set1_ps(1.0f), kv);     // cm, cs
        // The meter follows |cm - ks (vs1 + vs2)|.
        Meter(Abs(_mm_sub_ss(c, _mm_shuffle_ps(kv, kv, _MM_SHUFFLE(1, 1, 1, 1)))));
        const __m128 cellGain = _mm_max_ps(_mm_mul_ps(g, c), _mm_set1_ps(kMinCellGain));
        const __m128 ms = _mm_unpacklo_ps(_mm_set_ss(l + r), _mm_set_ss(l - r));
        const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(cellGain), _mm_cvtps_pd(ms)), _mm_set1_pd(kGuard));
        Detect<Full>(y);

        const __m128 o = SmoothStep(oB0, oB1, oA1, oT, oS); // go, gso
        const __m128 yf = _mm_cvtpd_ps(y);
        const float mo = _mm_cvtss_f32(yf) * _mm_cvtss_f32(o);
        const float so = (_mm_cvtss_f32(_mm_shuffle_ps(yf, yf, 1)) * _mm_cvtss_f32(o)) *
                         _mm_cvtss_f32(_mm_shuffle_ps(o, o, 1));
        outL = mo + so;
        outR = mo - so;
    }

    // One mono sample: the mid lane only.
    template <bool Full = false>
    __attribute__((always_inline)) inline float Step(float x)
    {
        const __m128 g = SmoothStep(gB0, gB1, gA1, gT, gS);
        const __m128 sum = _mm_cvtpd_ps(_mm_add_pd(v1, v2));
        const __m128 c = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_movehl_ps(g, g), sum));
        Meter(Abs(c));
        const __m128 cellGain = _mm_max_ps(_mm_mul_ps(g, c), _mm_set1_ps(kMinCellGain));
        const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(cellGain), _mm_cvtps_pd(_mm_set_ss(x + x))),
                                     _mm_set1_pd(kGuard));
        Detect<Full>(y);
        const __m128 o = SmoothStep(oB0, oB1, oA1, oT, oS);
        return _mm_cvtss_f32(_mm_cvtpd_ps(y)) * _mm_cvtss_f32(o);
    }

private:
    static constexpr float kMinCellGain = 0.01f;
    static constexpr double kGuard = 1e-35;
    static constexpr double kFloor = 1e-22;

    static __m128d Pair(double a, double b) { return _mm_setr_pd(a, b); }
    static double Lane(__m128d v, int k)
    {
        alignas(16) double d[2];
        _mm_store_pd(d, v);
        return d[k];
    }
    static __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
    static __m128d Select(__m128d mask, __m128d a, __m128d b)
    {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    }

    __attribute__((always_inline)) static inline __m128 SmoothStep(__m128 b0, __m128 b1, __m128 a1, __m128 target, __m128& state)
    {
        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, target), state);
        state = _mm_sub_ps(_mm_mul_ps(b1, target), _mm_mul_ps(a1, y));
        return y;
    }

    // Lane 0 only: attack while the input is at or above the envelope.
    __attribute__((always_inline)) inline void Meter(__m128 x)
    {
        const __m128 up = _mm_cmpge_ss(x, env);
        const __m128 coeff = _mm_or_ps(_mm_and_ps(up, attack), _mm_andnot_ps(up, release));
        env = _mm_add_ss(_mm_mul_ss(_mm_sub_ss(env, x), coeff), x);
    }

    // Shelving side-chain filter, then the diode: it conducts while the
    // rectified level exceeds the control voltage V1 + V2 and both paths
    // charge through their sections; otherwise both cells discharge and the
    // sections' memories follow the voltages. Sections 2 and 3 take path 1
    // and 2's outputs, and their outputs are the voltages, so once settled
    // their memories are y1, y2, v1 and v2.
    template <bool Full>
    __attribute__((always_inline)) inline void Detect(__m128d y)
    {
        const __m128d shelf = _mm_add_pd(_mm_add_pd(_mm_mul_pd(shB0, y), _mm_mul_pd(shB1, shX)), _mm_mul_pd(shA, shY));
        shX = y;
        shY = shelf;
        const __m128d level = _mm_andnot_pd(_mm_set1_pd(-0.0), shelf);
        const __m128d charge = _mm_cmpgt_pd(level, _mm_add_pd(v1, v2));

        const __m128d in = _mm_mul_pd(c1B0, level);
        const __m128d z1 = _mm_add_pd(_mm_add_pd(in, _mm_mul_pd(c1B1, x1)), _mm_mul_pd(c1A, y1));
        const __m128d z2 = _mm_add_pd(_mm_add_pd(in, _mm_mul_pd(c1B1, x2)), _mm_mul_pd(c1A, y2));
        const __m128d w1 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c2B0, z1), _mm_mul_pd(c2B1, Full ? s2X : y1)),
                                      _mm_mul_pd(c2A, Full ? s2Y : v1));
        const __m128d w2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c3B0, z2), _mm_mul_pd(c3B1, Full ? s3X : y2)),
                                      _mm_mul_pd(c3A, Full ? s3Y : v2));

        __m128d d1 = _mm_mul_pd(v1, f1);
        __m128d d2 = _mm_mul_pd(v2, f2);
        d1 = _mm_andnot_pd(_mm_cmplt_pd(d1, _mm_set1_pd(kFloor)), d1);
        d2 = _mm_andnot_pd(_mm_cmplt_pd(d2, _mm_set1_pd(kFloor)), d2);

        v1 = Select(charge, w1, d1);
        v2 = Select(charge, w2, d2);
        x1 = Select(charge, level, d1);
        x2 = Select(charge, level, d2);
        y1 = Select(charge, z1, d1);
        y2 = Select(charge, z2, d2);
    }

    static bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    __m128d shB0, shB1, shA, shX, shY;
    __m128d c1B0, c1B1, c1A, x1, y1, x2, y2;
    __m128d c2B0, c2B1, c2A, s2X, s2Y; // the memories as loaded, for a full step
    __m128d c3B0, c3B1, c3A, s3X, s3Y;
    bool settled = false;
    __m128d v1, v2, f1, f2;
    __m128 gB0, gB1, gA1, gT, gS;
    __m128 oB0, oB1, oA1, oT, oS;
    __m128 env, attack, release;
};
} // namespace Orv::Dax::FX::Sable::FinchComp
