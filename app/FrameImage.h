// The finished frame as an image: read back from the window (the 16:9
// picture inside the letterbox bars) and written as PNG. The capture tool
// and the dev mode's F12 share both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes one RGB image (rows top-down, no padding) as PNG; false (one line
// on standard error naming the file) when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgb);

// Size of the picture in a window of `windowWidth` x `windowHeight` pixels:
// the 16:9 area, less what lies outside the window when it is wider than 16:9.
void pictureSize(int windowWidth, int windowHeight, int& width, int& height);

// The picture from the current read buffer of the window, RGB rows top-down.
std::vector<std::uint8_t> readPicture(int windowWidth, int windowHeight, int& width, int& height);
