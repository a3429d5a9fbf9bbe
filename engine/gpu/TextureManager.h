// The process-wide registry of named textures, loaded from JPEG and PNG files
// (or such files held in memory, as FBX files embed them) through DevIL and
// uploaded with mipmaps. Re-loading a name overwrites the registered texture
// in place, so every holder sees the new image; a cube map loaded again under
// a name is a new object. Loading leaves unit 0 active with nothing bound to
// the loaded texture's target.
#pragma once

#include "engine/gpu/Manager.h"
#include "engine/gpu/Texture.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nolvar {

class TextureManager : public Singleton<TextureManager>, public Manager<Texture> {
public:
    // The texture registered under `name` (whatever its target), else a new
    // texture of `target` registered under it.
    std::shared_ptr<Texture> create(GLenum target, const std::string& name);

    // Loads the image at `path` into the texture registered as `name` and
    // generates its mipmaps; empty when the file cannot be read (the caller
    // reports it, with `failureReason()`).
    std::shared_ptr<Texture> load(const std::string& path, GLenum target, const std::string& name);
    // Loads the image file held in `size` bytes at `data` (its type told by
    // its contents) into the 2D texture registered as `name`, as `load` does;
    // empty when DevIL cannot decode it. Live reload does not know it.
    std::shared_ptr<Texture> loadFromMemory(const void* data, std::size_t size, const std::string& name);

    // Why the last `load` or `loadFromMemory` that failed did: DevIL's reason
    // in words.
    const std::string& failureReason() const { return lastFailure; }

    // Loads six images as the faces +X, -X, +Y, -Y, +Z, -Z (top row first) into
    // a new cube map registered as `name`. A face that cannot be read is
    // reported and left empty; the cube then gets no mipmaps.
    std::shared_ptr<TextureCube> loadCube(const std::string& name, const std::array<std::string, 6>& paths);

    // Loads again, in place, every 2D texture that `load` read from the file
    // at `path` (live reload); the names reloaded.
    std::vector<std::string> reloadFile(const std::string& path);

private:
    friend class Singleton<TextureManager>;
    TextureManager();

    // Uploads the bound DevIL image into the texture registered as `name`.
    std::shared_ptr<Texture> upload(GLenum target, const std::string& name);

    struct Source {
        std::string path;
        GLenum target;
    };
    std::map<std::string, Source> sources; // name -> what `load` read it from
    std::string lastFailure;
};

} // namespace nolvar
