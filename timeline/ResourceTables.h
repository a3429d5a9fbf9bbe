// The static tables that name everything the show loads: shader programs,
// imported meshes, textures, full-screen passes, transitions and the
// timeline. The loader turns them into named registries one row per frame.
#pragma once

#include <GL/glew.h>

#include <span>

class Transition;
class Sequence;

struct ProgramRow {
    const char* name;
    const char* vertex;   // file stem under data/shaders/, without ".glsl"
    const char* fragment; // file stem
    const char* geometry; // file stem, or nullptr
};

struct MeshRow {
    const char* name;
    const char* file; // FBX file
};

struct TextureRow {
    const char* name;
    GLenum target;
    const char* file;      // image file, or nullptr
    const char* generator; // name of a generator, or nullptr
};

struct PassRow {
    const char* name;
    const char* program; // program name, or nullptr
};

struct TransitionRow {
    const char* name;
    const char* pass;
    float duration;  // seconds
    float fromShare; // fraction of the duration
    float toShare;   // fraction of the duration
    Transition* (*factory)(); // nullptr: a plain Transition
};

struct TimelineRow {
    const char* sequence; // label only
    const char* scene;
    float duration;         // seconds
    const char* transition; // outgoing transition, or nullptr
};

// One set of tables, as the loader reads them: the show's own by default, or
// a test's.
struct ShowTables {
    std::span<const ProgramRow> programs;
    std::span<const MeshRow> meshes;
    std::span<const TextureRow> textures;
    std::span<const PassRow> passes;
    std::span<const TransitionRow> transitions;
    std::span<const TimelineRow> timeline;
};

// The show's own tables, each one also on its own below.
ShowTables shippedTables();

std::span<const ProgramRow> programTable();
std::span<const MeshRow> meshTable();
std::span<const TextureRow> textureTable();
std::span<const PassRow> passTable();
std::span<const TransitionRow> transitionTable();
std::span<const TimelineRow> timelineTable();
