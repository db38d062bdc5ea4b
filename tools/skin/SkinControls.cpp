#include "SkinControls.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace Skin
{
namespace
{
struct Vec
{
    float x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Normalised(Vec a)
{
    const float l = std::sqrt(Dot(a, a));
    return l > 0.0f ? a * (1.0f / l) : Vec{0.0f, 0.0f, 1.0f};
}

// Light from the top left and in front, as on the rest of the skin.
const Vec kLight = Normalised({-0.42f, -0.62f, 1.0f});
const Vec kHalf = Normalised(kLight + Vec{0.0f, 0.0f, 1.0f});
// Screen direction of the light in the knob's angle convention.
const float kLightAngle = std::atan2(kLight.x, -kLight.y);

float Smooth(float e0, float e1, float x)
{
    const float t = juce::jlimit(0.0f, 1.0f, (x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Deterministic noise per machining groove.
float GrooveNoise(int i)
{
    auto h = static_cast<std::uint32_t>(i) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<float>(h & 0xffffu) / 65535.0f * 2.0f - 1.0f;
}

struct Material
{
    Vec albedo;
    float specular, shininess, sheen; // sheen: strength of the turned-metal streaks
};

const Material kSilver{{0.70f, 0.70f, 0.71f}, 0.55f, 28.0f, 0.45f};
const Material kBlack{{0.085f, 0.083f, 0.082f}, 0.45f, 36.0f, 0.22f};
const Material kGrip{{0.06f, 0.058f, 0.057f}, 0.35f, 18.0f, 0.0f};

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0; // premultiplied
    void Add(Vec c, float alpha)
    {
        r += c.x * alpha;
        g += c.y * alpha;
        b += c.z * alpha;
        a += alpha;
    }
};

Vec Shade(const Material& m, Vec n, float extraSheen)
{
    const float diffuse = juce::jmax(0.0f, Dot(n, kLight));
    const float highlight = std::pow(juce::jmax(0.0f, Dot(n, kHalf)), m.shininess) * m.specular;
    const float ambient = 0.22f;
    return m.albedo * (ambient + 0.78f * diffuse) + Vec{1.0f, 0.98f, 0.95f} * (highlight + extraSheen);
}

class KnobShader
{
public:
    KnobShader(float radius, float angle, const HardwareKnobStyle& style, float scale)
        : R(radius * scale), theta(angle), s(style), px(scale)
    {
        teeth = juce::jmax(36, static_cast<int>(std::round(radius * 1.15f / 2.0f)) * 2);
        const float inner = style.innerRadius * scale;
        if (style.ring)
        {
            gripInner = R * 0.93f;
            faceOuter = R * 0.905f;
            holeLip = inner + (R - inner) * 0.12f;
            hole = inner;
        }
        else
        {
            gripInner = R * 0.84f;
            faceOuter = R * 0.80f;
            chamferInner = R * 0.72f;
        }
        pointerWidth = juce::jmax(2.4f * px, R * (style.ring ? 0.062f : 0.058f));
    }

    // Colour of one sample at (x, y) from the centre, in physical pixels.
    void Sample(float x, float y, Rgba& out) const
    {
        const float r = std::sqrt(x * x + y * y);
        const float phi = std::atan2(x, -y); // clockwise from 12 o'clock
        const float psi = static_cast<float>(teeth) * (phi - theta);
        const float tooth = 0.5f + 0.5f * std::cos(psi);
        const float edge = R * (1.0f - 0.022f * (1.0f - tooth));

        if (r > edge)
        {
            // Contact shadow just outside the grip, falling down and right.
            const float sx = x - 0.6f * px, sy = y - 1.6f * px;
            const float sr = std::sqrt(sx * sx + sy * sy);
            const float a = 0.55f * (1.0f - Smooth(R - 1.5f * px, R + 3.5f * px, sr));
            if (a > 0.0f)
                out.Add({0.0f, 0.0f, 0.0f}, a);
            return;
        }
        if (s.ring && r < hole)
            return; // the inner knob sits here

        const Vec radial{r > 0.0f ? x / r : 0.0f, r > 0.0f ? y / r : 0.0f, 0.0f};
        const Vec tangent{-radial.y, radial.x, 0.0f};
        Vec colour;

        if (r >= gripInner)
        {
            // Knurled grip: teeth tilt the normal sideways, the edge rolls off outwards.
            const float u = (r - gripInner) / (edge - gripInner);
            const float roll = u * u * 1.1f;
            const float side = 0.75f * std::sin(psi);
            const Vec n = Normalised(radial * std::sin(roll) + tangent * side + Vec{0.0f, 0.0f, std::cos(roll)});
            colour = Shade(kGrip, n, 0.0f) * (0.55f + 0.45f * tooth);
        }
        else if (r >= faceOuter)
        {
            // The gap between grip and cap.
            const float t = (r - faceOuter) / (gripInner - faceOuter);
            colour = Vec{0.015f, 0.015f, 0.015f} * (1.0f + 2.0f * std::abs(t - 0.5f));
        }
        else if (s.ring && r < holeLip)
        {
            // Lip falling into the hole.
            const float u = (holeLip - r) / (holeLip - hole);
            const Vec n = Normalised(radial * (-std::sin(u * 1.2f)) + Vec{0.0f, 0.0f, std::cos(u * 1.2f)});
            colour = Shade(kBlack, n, 0.0f) * (1.0f - 0.6f * u);
        }
        else
        {
            const Material& m = s.ring || s.finish == HardwareKnobStyle::Finish::black ? kBlack : kSilver;
            Vec n{0.0f, 0.0f, 1.0f};
            if (!s.ring && r > chamferInner)
            {
                const float u = (r - chamferInner) / (faceOuter - chamferInner);
                const float tilt = 0.55f + 0.25f * u;
                n = Normalised(radial * std::sin(tilt) + Vec{0.0f, 0.0f, std::cos(tilt)});
            }
            // Turned metal: fine concentric grooves catch the light in two
            // streaks that point at the light whatever the knob's angle.
            const float toLight = std::cos(phi - kLightAngle);
            const float streak = std::pow(std::abs(toLight), 6.0f) * (toLight > 0.0f ? 1.0f : 0.55f);
            const int groove = static_cast<int>(r / (0.65f * px));
            const float grain = 0.05f * GrooveNoise(groove) + 0.03f * GrooveNoise(groove * 7 + 3);
            colour = Shade(m, n, m.sheen * streak * (0.35f + 0.65f * r / R)) * (1.0f + grain);
            // A soft dome of light on the cap, brightest towards the light.
            const float dome = 1.0f - 0.18f * Smooth(0.0f, faceOuter, r) * (0.5f - 0.5f * toLight);
            colour = colour * dome;
            if (!s.ring)
                colour = Pointer(x, y, colour);
        }
        // The outer knob's index runs across its face and grip, so it reads
        // beside the inner knob.
        if (s.ring)
            colour = Pointer(x, y, colour);
        out.Add(colour, 1.0f);
    }

private:
    // An inlaid pointer line: along theta, with a shaded engraving at its sides.
    Vec Pointer(float x, float y, Vec base) const
    {
        const float dx = std::sin(theta), dy = -std::cos(theta);
        const float along = x * dx + y * dy;
        const float across = x * dy - y * dx;
        const float start = s.ring ? holeLip + R * 0.03f : R * 0.16f;
        const float end = s.ring ? R * 0.985f : chamferInner - R * 0.02f;
        if (along < start - pointerWidth || along > end + pointerWidth)
            return base;
        const float half = pointerWidth * 0.5f;
        const float inside = (1.0f - Smooth(half - 0.5f * px, half + 0.5f * px, std::abs(across)))
                             * Smooth(start - 0.5f * px, start + 0.5f * px, along)
                             * (1.0f - Smooth(end - 0.5f * px, end + 0.5f * px, along));
        // The engraving's wall in shadow on the side away from the light.
        const float wall = (1.0f - Smooth(half, half + 1.2f * px, std::abs(across))) * (1.0f - inside)
                           * Smooth(start - px, start, along) * (1.0f - Smooth(end, end + px, along));
        const bool amber = s.ring || s.finish == HardwareKnobStyle::Finish::black;
        const Vec fill = amber ? Vec{1.0f, 0.70f, 0.25f} * (0.92f + 0.08f * (across < 0 ? 1.0f : 0.0f))
                               : Vec{0.055f, 0.05f, 0.045f};
        Vec c = base * (1.0f - 0.55f * wall);
        return c * (1.0f - inside) + fill * inside;
    }

    float R, theta;
    HardwareKnobStyle s;
    float px;
    int teeth = 48;
    float gripInner = 0, faceOuter = 0, chamferInner = 0, holeLip = 0, hole = 0;
    float pointerWidth = 2.0f;
};

std::uint8_t ToByte(float v)
{
    // Gamma-free mapping; the shading constants are tuned for it.
    return static_cast<std::uint8_t>(juce::jlimit(0, 255, static_cast<int>(std::lround(v * 255.0f))));
}
} // namespace

void HardwareKnob(juce::Graphics& g, float cellW, float cellH, float radius, float angle, const HardwareKnobStyle& style)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax(1, juce::roundToInt(cellW * scale));
    const int h = juce::jmax(1, juce::roundToInt(cellH * scale));
    const KnobShader shader(radius, angle, style, scale);
    juce::Image image(juce::Image::ARGB, w, h, true);
    {
        juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        constexpr int kSub = 4; // 4 x 4 samples per pixel
        const float cx = static_cast<float>(w) * 0.5f, cy = static_cast<float>(h) * 0.5f;
        for (int py = 0; py < h; ++py)
            for (int pxl = 0; pxl < w; ++pxl)
            {
                Rgba sum;
                for (int j = 0; j < kSub; ++j)
                    for (int i = 0; i < kSub; ++i)
                        shader.Sample(static_cast<float>(pxl) + (static_cast<float>(i) + 0.5f) / kSub - cx,
                                      static_cast<float>(py) + (static_cast<float>(j) + 0.5f) / kSub - cy, sum);
                constexpr float n = kSub * kSub;
                const float a = sum.a / n;
                if (a <= 0.0f)
                    continue;
                bits.setPixelColour(pxl, py,
                                    juce::Colour(ToByte(sum.r / sum.a), ToByte(sum.g / sum.a), ToByte(sum.b / sum.a), ToByte(a)));
            }
    }
    g.drawImage(image, {0.0f, 0.0f, cellW, cellH}, juce::RectanglePlacement::stretchToFit, false);
}
} // namespace Skin
