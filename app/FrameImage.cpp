// Reading the finished frame back from the window and writing it as PNG.
#include "app/FrameImage.h"

#include "show/Viewport.h"

#include <GL/glew.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void report(const std::string& path, const char* reason)
{
    std::fprintf(stderr, "writePng: %s: %s\n", path.c_str(), reason);
    std::fflush(stderr);
}

} // namespace

bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgb)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        report(path, std::strerror(errno));
        return false;
    }
    // If either struct cannot be made, `info` stays null and setjmp is never reached, so `written`
    // stays false and the failure is reported below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // libpng reports errors by longjmp; nothing with a destructor lives in this frame.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are tightly packed at three bytes per pixel: a 1280-wide image has 3840 bytes per
        // row.
        for (int row = 0; row < height; ++row)
            png_write_row(png, rgb + static_cast<size_t>(row) * width * 3);
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // A failing fclose, which can be the final flush to disk, also counts as a failed write.
    if (std::fclose(file) != 0)
        written = false;
    if (!written)
        report(path, "could not write the image");
    return written;
}

void pictureSize(int windowWidth, int windowHeight, int& width, int& height)
{
    const Viewport viewport = viewportForWindow(windowWidth);
    const int offset = letterboxOffset(windowHeight, viewport);
    width = viewport.width;
    // The height is the part of the viewport's rows that lies inside the window. Offset 60,
    // viewport height 600 and window height 720 give min(720, 660) - 60 = 600. Offset -100 and
    // viewport height 900 give min(720, 800) - 0 = 720.
    height = std::min(windowHeight, offset + viewport.height) - std::max(0, offset);
}

// GL rows run bottom-up, the picture's top-down.
std::vector<std::uint8_t> readPicture(int windowWidth, int windowHeight, int& width, int& height)
{
    pictureSize(windowWidth, windowHeight, width, height);
    // The read starts at the viewport's bottom row, clamped to row 0 as in pictureSize, so both
    // agree on the rows taken.
    const int offset = letterboxOffset(windowHeight, viewportForWindow(windowWidth));
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<std::uint8_t> bottomUp(rowBytes * height);
    // Rows of width*3 bytes need not be a multiple of 4. A width of 1279 gives 3837 bytes, and the
    // default pack alignment would pad each row past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, std::max(0, offset), width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> picture(bottomUp.size());
    // Output row r takes GL row height-1-r, which flips the picture top-down.
    for (int row = 0; row < height; ++row)
        std::copy_n(bottomUp.data() + rowBytes * (height - 1 - row), rowBytes, picture.data() + rowBytes * row);
    return picture;
}
