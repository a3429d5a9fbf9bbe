// Image loading through DevIL and upload into GL textures.
//
// DevIL delivers images bottom row first (IL_ORIGIN_LOWER_LEFT), as GL
// expects; cube faces are asked for top row first. Pixels are tightly packed,
// so uploads run with an unpack alignment of 1.
#include "engine/gpu/TextureManager.h"

#include <IL/il.h>

#include <cstdio>
#include <filesystem>
#include <limits>

namespace nolvar {
namespace {

// One DevIL image, generated and bound for its lifetime.
class DevilImage {
public:
    DevilImage()
    {
        ilGenImages(1, &name);
        ilBindImage(name);
    }
    ~DevilImage() { ilDeleteImages(1, &name); }
    DevilImage(const DevilImage&) = delete;
    DevilImage& operator=(const DevilImage&) = delete;

    // False with DevIL's reason in `reason` when the file cannot be read.
    // DevIL itself would take a folder or an empty file for an image it
    // cannot decode, and say only "invalid value".
    bool load(const std::string& path, std::string& reason)
    {
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            reason = "not a regular file";
            return false;
        }
        if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, error) == 0 && !error) {
            reason = "the file is empty";
            return false;
        }
        clearErrors();
        if (ilLoadImage(path.c_str()) == IL_TRUE)
            return true;
        reason = describeError(ilGetError());
        return false;
    }

    // The same for an image file held in `size` bytes at `data`, its type
    // told by its contents.
    bool load(const void* data, std::size_t size, std::string& reason)
    {
        clearErrors();
        if (size > std::numeric_limits<ILuint>::max()) {
            reason = "the image is too large";
            return false;
        }
        if (ilLoadL(IL_TYPE_UNKNOWN, data, static_cast<ILuint>(size)) == IL_TRUE)
            return true;
        reason = describeError(ilGetError());
        return false;
    }

private:
    static void clearErrors()
    {
        while (ilGetError() != IL_NO_ERROR) {
        }
    }

    static std::string describeError(ILenum error)
    {
        switch (error) {
        case IL_COULD_NOT_OPEN_FILE: return "the file cannot be opened";
        case IL_INVALID_EXTENSION: return "not an image file DevIL knows (by its name or contents)";
        case IL_INVALID_FILE_HEADER: return "invalid image header";
        case IL_ILLEGAL_FILE_VALUE: return "invalid or truncated image data";
        case IL_INVALID_VALUE: return "not an image of the kind its name gives (DevIL: invalid value)";
        case IL_LIB_JPEG_ERROR: return "the JPEG decoder failed (corrupt or truncated data)";
        case IL_LIB_PNG_ERROR: return "the PNG decoder failed (corrupt or truncated data)";
        case IL_OUT_OF_MEMORY: return "out of memory";
        case IL_FORMAT_NOT_SUPPORTED: return "image format not supported";
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "DevIL error 0x%04x", static_cast<unsigned>(error));
            return text;
        }
        }
    }

    ILuint name = 0;
};

// How the bound DevIL image goes to glTexImage*.
struct PixelLayout {
    GLenum format;        // pixel format of the data
    GLint internalFormat; // GL_RED, GL_RG, GL_RGB or GL_RGBA
    GLenum type;          // GL_UNSIGNED_BYTE, or GL_FLOAT for three-float RGB
};

// Brings the bound image to channels the upload understands: 8-bit channels,
// or three floats for RGB. Palette images become RGBA colours (the indices
// alone are no image; the alpha keeps palette transparency), 16-bit and other
// float images 8-bit channels.
bool normaliseBoundImage()
{
    ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    ILint type = ilGetInteger(IL_IMAGE_TYPE);
    if (format == IL_COLOUR_INDEX)
        return ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE) == IL_TRUE;
    bool floatRgb = type == IL_FLOAT && ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) == 12;
    if (type == IL_UNSIGNED_BYTE || floatRgb)
        return true;
    return ilConvertImage(format, IL_UNSIGNED_BYTE) == IL_TRUE;
}

// The GL layout of the bound (normalised) image; one- and two-channel images
// become GL_RED and GL_RG, the core profile having no luminance formats.
PixelLayout layoutOfBoundImage()
{
    PixelLayout layout{static_cast<GLenum>(ilGetInteger(IL_IMAGE_FORMAT)), GL_RGBA, GL_UNSIGNED_BYTE};
    if (layout.format == IL_LUMINANCE)
        layout.format = GL_RED;
    else if (layout.format == IL_LUMINANCE_ALPHA)
        layout.format = GL_RG;
    switch (ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL)) {
    case 1: layout.internalFormat = GL_RED; break;
    case 2: layout.internalFormat = GL_RG; break;
    case 3: layout.internalFormat = GL_RGB; break;
    case 12:
        layout.internalFormat = GL_RGB;
        layout.type = GL_FLOAT;
        break;
    default: layout.internalFormat = GL_RGBA; break;
    }
    return layout;
}

// Uploads level 0 of `imageTarget` from the bound image with tightly packed
// rows (an RGB image of odd width has rows that are no multiple of 4 bytes).
void uploadBoundImage(GLenum imageTarget, const PixelLayout& layout)
{
    GLint width = ilGetInteger(IL_IMAGE_WIDTH);
    GLint height = ilGetInteger(IL_IMAGE_HEIGHT);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (imageTarget == GL_TEXTURE_1D)
        glTexImage1D(imageTarget, 0, layout.internalFormat, width, 0, layout.format, layout.type, ilGetData());
    else
        glTexImage2D(imageTarget, 0, layout.internalFormat, width, height, 0, layout.format, layout.type,
                     ilGetData());
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
}

// Bytes the bound image takes in GL, with its mipmap levels when `mipmapped`.
std::int64_t boundImageBytes(const PixelLayout& layout, bool mipmapped)
{
    return textureBytes(layout.internalFormat, ilGetInteger(IL_IMAGE_WIDTH), ilGetInteger(IL_IMAGE_HEIGHT), 1,
                        mipmapped);
}

} // namespace

TextureManager::TextureManager()
{
    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
}

std::shared_ptr<Texture> TextureManager::create(GLenum target, const std::string& name)
{
    std::shared_ptr<Texture>& entry = items[name];
    if (!entry)
        entry = std::make_shared<Texture>(target);
    return entry;
}

std::shared_ptr<Texture> TextureManager::load(const std::string& path, GLenum target, const std::string& name)
{
    DevilImage image;
    if (!image.load(path, lastFailure))
        return nullptr;
    auto texture = upload(target, name);
    if (texture)
        sources[name] = {path, target};
    return texture;
}

std::shared_ptr<Texture> TextureManager::loadFromMemory(const void* data, std::size_t size, const std::string& name)
{
    DevilImage image;
    if (!image.load(data, size, lastFailure))
        return nullptr;
    sources.erase(name);
    return upload(GL_TEXTURE_2D, name);
}

std::shared_ptr<Texture> TextureManager::upload(GLenum target, const std::string& name)
{
    if (!normaliseBoundImage()) {
        lastFailure = "unsupported pixel format";
        return nullptr;
    }
    std::shared_ptr<Texture> texture = create(target, name);
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    PixelLayout layout = layoutOfBoundImage();
    uploadBoundImage(target, layout);
    texture->countUpload();
    texture->format = layout.format;
    texture->storage.set(boundImageBytes(layout, true));
    glGenerateMipmap(target);
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->unbind();
    return texture;
}

std::vector<std::string> TextureManager::reloadFile(const std::string& path)
{
    std::vector<std::string> reloaded;
    const std::map<std::string, Source> loaded = sources;
    for (const auto& [name, source] : loaded)
        if (source.path == path && source.target == GL_TEXTURE_2D && load(path, GL_TEXTURE_2D, name))
            reloaded.push_back(name);
    return reloaded;
}

std::shared_ptr<TextureCube> TextureManager::loadCube(const std::string& name,
                                                      const std::array<std::string, 6>& paths)
{
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    auto cube = std::make_shared<TextureCube>();
    items[name] = cube;
    Texture::setActiveUnit(GL_TEXTURE0);
    cube->bind();
    bool complete = true;
    std::int64_t faceBytes = 0;
    for (GLenum face = 0; face < 6; ++face) {
        DevilImage image;
        std::string reason = "unsupported pixel format";
        if (!image.load(paths[face], reason) || !normaliseBoundImage()) {
            std::fprintf(stderr, "TextureManager::loadCube: %s: cannot load face %s: %s\n", name.c_str(),
                         paths[face].c_str(), reason.c_str());
            std::fflush(stderr);
            complete = false;
            continue;
        }
        PixelLayout layout = layoutOfBoundImage();
        uploadBoundImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, layout);
        cube->countUpload();
        cube->format = layout.format;
        faceBytes += boundImageBytes(layout, false);
    }
    // Mipmaps of a cube with a missing face are an invalid operation.
    if (complete)
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    cube->storage.set(complete ? faceBytes * 4 / 3 : faceBytes);
    Texture::setActiveUnit(GL_TEXTURE0);
    cube->unbind();
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    return cube;
}

} // namespace nolvar
