// The static tables that name everything the show loads: shader programs,
// imported meshes, textures, full-screen passes, transitions and the
// timeline. The loader turns them into named registries one row per frame.
#pragma once

#include "engine/gpu/Program.h"

#include <GL/glew.h>

#include <span>
#include <string_view>
#include <vector>

class Transition;
class Sequence;

// A program by name: its stage files as stems in the shader folder
// (show/ShaderFolder.h), the defines added after their `#version` and, for a
// transform-feedback program, the outputs it captures.
struct ProgramRow {
    const char* name;
    const char* vertex;   // file stem, without ".glsl"
    const char* fragment; // file stem, or nullptr for a program that only captures
    const char* geometry; // file stem, or nullptr
    std::vector<nolvar::ShaderDefine> defines{};
    nolvar::CapturedVaryings captured{};
};

// What `Program::build` makes a row from: the stems as shader-folder paths.
nolvar::ProgramSource programSource(const ProgramRow& row);
// The row of `rows` named `name`, or null.
const ProgramRow* findProgramRow(std::span<const ProgramRow> rows, std::string_view name);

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
// Programs the loader does not build, each built by its user from its row:
// "loading" (the loading screen draws before the tables load) and "fxaa"
// (built only when anti-aliasing is on, with the preset as FXAA_PRESET).
std::span<const ProgramRow> ownProgramTable();
// The "fxaa" row's source with FXAA_PRESET `preset` (0..5) for the fragment stage.
nolvar::ProgramSource antialiasingSource(int preset);
std::span<const MeshRow> meshTable();
std::span<const TextureRow> textureTable();
std::span<const PassRow> passTable();
std::span<const TransitionRow> transitionTable();
std::span<const TimelineRow> timelineTable();
