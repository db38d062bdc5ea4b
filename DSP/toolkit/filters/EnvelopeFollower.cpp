#include "EnvelopeFollower.h"

#include <cmath>

namespace Orv::Dax::TK::Private
{
float CalculateCoeff(float timeMs, float rate)
{
    // Constant-initialised, so concurrent first use is safe.
    static const float scThreshold = 0.1f;
    if (!(timeMs > 0.0f))
        return 0.0f;
    return powf(scThreshold, 1000.0f / (rate * timeMs));
}
} // namespace Orv::Dax::TK::Private
