// Colour output 0, and with GLOW the second colour output that feeds bloom.
layout(location = 0) out vec4 out_colour;
#ifdef GLOW
layout(location = 1) out vec4 out_glow;
#endif

void write_colour(vec4 colour, vec4 glow) {
    out_colour = colour;
#ifdef GLOW
    out_glow = glow;
#endif
}
