/*
 * GLSL sources for each filter pass; the vertex shaders pass texture coordinates, or offset them,
 * to their fragment shaders. The bilateral pass weights nine taps 0.05, 0.09, 0.12, 0.15, 0.18
 * (centre), 0.15, 0.12, 0.09, 0.05, which sum to 1. It cuts each tap by its colour distance from
 * the centre times the normalisation factor, so at factor 10 a tap 0.1 away adds nothing, and
 * blend alpha then mixes the centre with the smoothed colour. The skin-tone pass pushes a green
 * high-pass through hard light five times, mixes in screen and lighten by a luminance weight and
 * soft light at 10%, then applies a 20% saturation boost.
 */
#pragma once
// Built-in GLSL sources; the version line is put in front of each when it is compiled.
namespace e {

// Locations 0 and 1 are fixed in the source, so vertex data must be bound there; only the x and y
// of the coordinate are passed on.
inline constexpr const char* kDefaultVertexShader = R"(
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 inputTextureCoordinate;
out vec2 textureCoordinate;
void main() {
  gl_Position = position;
  textureCoordinate = inputTextureCoordinate.xy;
}
)";

// Copies the input texture unchanged.
inline constexpr const char* kPassthroughFragmentShader = R"(
in vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = texture(inputImageTexture, textureCoordinate);
}
)";

// An equal-weight average of both inputs: 0.2 and 0.6 give 0.4.
inline constexpr const char* kTwoInputFragmentShader = R"(
in vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = mix(texture(inputImageTexture, textureCoordinate),
                  texture(inputImageTexture2, textureCoordinate), 0.5);
}
)";

// Nine taps along one direction; the pass's texel offsets give the direction and the step.
inline constexpr const char* kBilateralVertexShader = R"(
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 inputTextureCoordinate;
uniform float texelWidthOffset;
uniform float texelHeightOffset;
out vec2 blurCoordinates[9];
void main() {
  gl_Position = position;
  vec2 step = vec2(texelWidthOffset, texelHeightOffset);
  for (int i = 0; i < 9; ++i)
    blurCoordinates[i] = inputTextureCoordinate.xy + float(i - 4) * step;
}
)";

// Each tap is written out: llvmpipe runs a loop over the coordinate array as indexed reads of
// the interpolated inputs, which cost over a quarter of the smoothing chain's time.
inline constexpr const char* kBilateralFragmentShader = R"(
in vec2 blurCoordinates[9];
uniform sampler2D inputImageTexture;
uniform float distanceNormalizationFactor;
uniform float blendAlphaFactor;
layout(location = 0) out vec4 fragColor;
void addTap(vec4 centre, vec4 s, float baseWeight, inout float total, inout vec4 sum) {
  float d = min(distance(centre, s) * distanceNormalizationFactor, 1.0);
  float w = baseWeight * (1.0 - d);
  total += w;
  sum += s * w;
}
void main() {
  vec4 centre = texture(inputImageTexture, blurCoordinates[4]);
  float total = 0.18;
  vec4 sum = centre * 0.18;
  addTap(centre, texture(inputImageTexture, blurCoordinates[0]), 0.05, total, sum);
  addTap(centre, texture(inputImageTexture, blurCoordinates[1]), 0.09, total, sum);
  addTap(centre, texture(inputImageTexture, blurCoordinates[2]), 0.12, total, sum);
  addTap(centre, texture(inputImageTexture, blurCoordinates[3]), 0.15, total, sum);
  addTap(centre, texture(inputImageTexture, blurCoordinates[5]), 0.15, total, sum);
  addTap(centre, texture(inputImageTexture, blurCoordinates[6]), 0.12, total, sum);
  addTap(centre, texture(inputImageTexture, blurCoordinates[7]), 0.09, total, sum);
  addTap(centre, texture(inputImageTexture, blurCoordinates[8]), 0.05, total, sum);
  fragColor = mix(centre, sum / total, blendAlphaFactor);
}
)";

// Skin-tone blend: input 0 is the frame as it came, input 1 the smoothed one.
inline constexpr const char* kPinkStyleFragmentShader = R"(
in vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
layout(location = 0) out vec4 fragColor;
float hardLight(float x) {
  return x < 0.5 ? 2.0 * x * x : 1.0 - 2.0 * (1.0 - x) * (1.0 - x);
}
void main() {
  vec3 c = texture(inputImageTexture, textureCoordinate).rgb;
  vec3 s = texture(inputImageTexture2, textureCoordinate).rgb;
  float h = c.g - s.g + 0.5;
  for (int i = 0; i < 5; ++i) h = hardLight(h);
  float lum = dot(c, vec3(0.299, 0.587, 0.114));
  float a = pow(lum, 0.75);
  vec3 m = c + (c - vec3(h)) * a * 0.1;
  m = clamp(pow(max(m, vec3(0.0)), vec3(0.9)), 0.0, 1.0);
  vec3 screen = 1.0 - (1.0 - m) * (1.0 - c);
  vec3 lighten = max(m, c);
  vec3 softLight = 2.0 * c * m + c * c - 2.0 * c * c * m;
  vec3 outColour = mix(c, screen, a);
  outColour = mix(outColour, lighten, a);
  outColour = mix(outColour, softLight, 0.1);
  mat3 saturate = mat3(vec3(1.1102, -0.0598, -0.061), vec3(-0.0774, 1.0826, -0.1186),
                       vec3(-0.0228, -0.0228, 1.1772));
  outColour = mix(outColour, outColour * saturate, 0.2);
  fragColor = vec4(outColour, 1.0);
}
)";

inline constexpr const char* kSharpenVertexShader = R"(
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 inputTextureCoordinate;
uniform float imageWidthFactor;
uniform float imageHeightFactor;
uniform float sharpness;
out vec2 textureCoordinate;
out vec2 leftTextureCoordinate;
out vec2 rightTextureCoordinate;
out vec2 topTextureCoordinate;
out vec2 bottomTextureCoordinate;
out float centerMultiplier;
out float edgeMultiplier;
void main() {
  gl_Position = position;
  vec2 widthStep = vec2(imageWidthFactor, 0.0);
  vec2 heightStep = vec2(0.0, imageHeightFactor);
  textureCoordinate = inputTextureCoordinate.xy;
  leftTextureCoordinate = inputTextureCoordinate.xy - widthStep;
  rightTextureCoordinate = inputTextureCoordinate.xy + widthStep;
  topTextureCoordinate = inputTextureCoordinate.xy + heightStep;
  bottomTextureCoordinate = inputTextureCoordinate.xy - heightStep;
  centerMultiplier = 1.0 + 4.0 * sharpness;
  edgeMultiplier = sharpness;
}
)";

// Edges are pushed apart: a centre of 0.6 with neighbours at 0.4 and s 0.5 gives 1.8 − 0.8 = 1.0.
// Alpha is taken from the bottom sample, not the centre.
inline constexpr const char* kSharpenFragmentShader = R"(
in vec2 textureCoordinate;
in vec2 leftTextureCoordinate;
in vec2 rightTextureCoordinate;
in vec2 topTextureCoordinate;
in vec2 bottomTextureCoordinate;
in float centerMultiplier;
in float edgeMultiplier;
uniform sampler2D inputImageTexture;
layout(location = 0) out vec4 fragColor;
void main() {
  vec3 centre = texture(inputImageTexture, textureCoordinate).rgb;
  vec3 left = texture(inputImageTexture, leftTextureCoordinate).rgb;
  vec3 right = texture(inputImageTexture, rightTextureCoordinate).rgb;
  vec3 top = texture(inputImageTexture, topTextureCoordinate).rgb;
  vec4 bottom = texture(inputImageTexture, bottomTextureCoordinate);
  fragColor = vec4(centre * centerMultiplier -
                       (left + right + top + bottom.rgb) * edgeMultiplier,
                   bottom.a);
}
)";

inline constexpr const char* kCurveFragmentShader = R"(
in vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D curveImageTexture;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 c = texture(inputImageTexture, textureCoordinate);
  float r = texture(curveImageTexture, vec2(c.r, 0.0)).r;
  float g = texture(curveImageTexture, vec2(c.g, 0.0)).g;
  float b = texture(curveImageTexture, vec2(c.b, 0.0)).b;
  fragColor = vec4(r, g, b, c.a);
}
)";

}  // namespace e
