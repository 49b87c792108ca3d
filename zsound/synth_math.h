// Elementwise functions over arrays of doubles for the sound synthesizers, each within about an ulp of
// the C library's and several times faster: evaluated several lanes at a time (four where the processor
// has AVX2, chosen once at run time; the lanes give the same bits either way). The synthesizers turn
// each result into a 16-bit sample, which so small a difference practically never moves; and with their
// own functions the sounds are the same on every platform.
//
//   synth_sin(v)       v[i] = sin(v[i])
//   synth_exp(v)       v[i] = exp(v[i]); below -708 it gives 0 rather than a subnormal
//   synth_pow(v, y)    v[i] = v[i] to the power y, for v[i] >= 0 and y > 0
//   synth_tanh(v)      v[i] = tanh(v[i])
//   synth_floor(v)     v[i] = floor(v[i]), exactly
#pragma once

#include <span>

namespace zsound {

void synth_sin(std::span<double> v);
void synth_exp(std::span<double> v);
void synth_pow(std::span<double> v, double y);
void synth_tanh(std::span<double> v);
void synth_floor(std::span<double> v);

} // namespace zsound
