#pragma once

// The "test" command: draws every black pixel of the picture six times enlarged
// on Image2 and appends a character picture of it to Memo1 ("X" black, "." not).
void DumpPixels();

// The "Button3" command: shows the colour value of pixel (63, 63).
void ProbePixel();
