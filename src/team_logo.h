#pragma once

// The team's built-in logo, 64 x 24 pixels in 5 colours, in the XPM array layout (values
// line, colour lines, pixel rows). The concrete coach cuts it into tiles at start-up.

extern const char* const team_logo_xpm[30];
