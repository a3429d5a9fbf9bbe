// The show's tables: every program, mesh, texture, pass, transition and
// sequence it loads, in loading order.
#include "timeline/ResourceTables.h"

#include "show/ShaderFolder.h"
#include "timeline/Transition.h"

#include <algorithm>
#include <string>

namespace {

using nolvar::FragmentStageBit;

// The loader builds these rows in order. Each name is the key for getProgram and for pass rows,
// and the stems resolve to files through shaderFile. "fractal" and "fractal-noise" share their
// stems and differ only in USE_NOISE.
const ProgramRow programs[] = {
    {"blit", "postprocess_vert", "blit_frag", nullptr},
    {"transitionFade", "postprocess_vert", "transitionFade_frag", nullptr},
    {"flash", "postprocess_vert", "flash_frag", nullptr},
    {"psystem", "psystem_vert", "psystem_frag", "psystem_geom"},
    {"linear-depth", "burn-env-depth_vert", "burn-env-depth_frag", nullptr},
    {"shaft", "quad_vert", "shaft_frag", nullptr},
    {"shaft-blit", "quad_vert", "shaft-blit_frag", nullptr},
    {"cube", "cube_vert", "cube_frag", nullptr},
    {"dof-blit", "quad_vert", "dof-blit_frag", nullptr},
    {"particle", "particle_vert", "particle_frag", nullptr},
    {"noise", "noise_vert", "noise_frag", nullptr},
    {"postprocess", "postprocess_vert", "postprocess_frag", nullptr},
    {"cubemap", "cubemap_vert", "cubemap_frag", nullptr},
    {"intro-backdrop", "intro-backdrop_vert", "intro-backdrop_frag", nullptr},
    {"mosaic", "mosaic_vert", "mosaic_frag", nullptr},
    {"fractal", "postprocess_vert", "raycast-fractal_frag", nullptr, {{"USE_NOISE", "0", FragmentStageBit}}},
    {"fractal-noise", "postprocess_vert", "raycast-fractal_frag", nullptr, {{"USE_NOISE", "1", FragmentStageBit}}},
    {"fractal-upscale", "postprocess_vert", "fractal-upscale_frag", nullptr},
    {"outro", "postprocess_vert", "outro_frag", nullptr},
    // The feedback steps of the particle clouds: vertex stage only, outputs interleaved.
    {"room-tf", "room-tf_vert", nullptr, nullptr, {},
        {{"out_Position", "out_Color", "out_Velocity", "out_Life", "out_InitialPosition"}}},
    {"particle-tf", "particle-tf_vert", nullptr, nullptr, {}, {{"out_Position", "out_Normal", "out_Color", "out_Life"}}},
};

// These rows are not part of shippedTables, so staged loading never sees them; findProgramRow
// reaches them through ownProgramTable or antialiasingSource.
const ProgramRow ownPrograms[] = {
    {"loading", "quad_vert", "loading_frag", nullptr},
    {"fxaa", "quad_vert", "fxaa_frag", nullptr},
};

// The files are relative paths, resolved against the process's working directory when they are
// imported.
const MeshRow meshes[] = {
    {"intro", "data/meshes/intro.fbx"},
    {"cube", "data/meshes/cube.fbx"},
    {"rounded-cube", "data/meshes/rounded-cube.fbx"},
    {"longtext", "data/meshes/credits.fbx"},
    {"warehouse", "data/meshes/warehouse.fbx"},
    {"hexaroom", "data/meshes/hexaroom.fbx"},
    {"fractal-cam", "data/meshes/fractalPath.fbx"},
    {"fractalnoise-cam", "data/meshes/fractalNoisePath.fbx"},
    {"humanoid", "data/meshes/humanoid.fbx"},
};

// The "noise" row has no file and names a generator instead, so the loader makes it with
// generateNoiseTexture.
const TextureRow textures[] = {
    {"loading", GL_TEXTURE_2D, "data/textures/loading.jpg", nullptr},
    {"credits", GL_TEXTURE_2D, "data/textures/credits.png", nullptr},
    {"particle", GL_TEXTURE_2D, "data/textures/particle.png", nullptr},
    {"noise", GL_TEXTURE_2D, nullptr, "noise"},
    {"outro", GL_TEXTURE_2D, "data/textures/outro.png", nullptr},
};

// "puke" names a program that does not exist: its pass has an empty program.
const PassRow passes[] = {
    {"blit", "blit"},
    {"transitionFade", "transitionFade"},
    {"puke", "puke"},
    {"flash", "flash"},
};

// Stored as a row's factory, so the loader creates a WarehouseTransition where the other rows get
// a plain Transition.
Transition* makeWarehouseTransition()
{
    return new WarehouseTransition;
}

// There is no pass "transitionBlend": the warehouse transition blends itself.
const TransitionRow transitions[] = {
    {"warehouse", "transitionBlend", 8.0f, 0.5f, 1.0f, &makeWarehouseTransition},
    {"fadeBlack2", "transitionFade", 2.0f, 0.5f, 0.5f, nullptr},
    {"fadeBlack1", "transitionFade", 1.0f, 0.5f, 0.5f, nullptr},
};

// Rows play in this order, each chained after the previous one. Scene names must match sceneMap
// entries, and transition names must match rows of the transitions table. A missing or failed name
// leaves the sequence with a null scene or a null outgoing transition.
const TimelineRow timeline[] = {
    {"intro", "intro", 16.0f, "fadeBlack2"},
    {"room1", "room", 24.0f, "fadeBlack2"},
    {"fractal1", "fractal", 16.0f, "fadeBlack1"},
    {"greetings1", "particlesText", 16.0f, nullptr},
    {"burn1", "burn", 8.0f, "fadeBlack1"},
    {"burn2", "burn", 8.0f, "fadeBlack1"},
    {"burn3", "burn", 8.0f, "warehouse"},
    {"cubes1", "cubes", 16.0f, "fadeBlack2"},
    {"fractal2", "fractalNoise", 24.0f, nullptr},
    {"outro", "outro", 6.0f, nullptr},
};

} // namespace

// Each span takes its size from its array, so adding a row needs no count changed anywhere.
std::span<const ProgramRow> programTable() { return programs; }
std::span<const ProgramRow> ownProgramTable() { return ownPrograms; }
std::span<const MeshRow> meshTable() { return meshes; }
std::span<const TextureRow> textureTable() { return textures; }
std::span<const PassRow> passTable() { return passes; }
std::span<const TransitionRow> transitionTable() { return transitions; }
std::span<const TimelineRow> timelineTable() { return timeline; }

ShowTables shippedTables()
{
    // Leaves out ownPrograms, whose users build those programs themselves.
    return {programs, meshes, textures, passes, transitions, timeline};
}

nolvar::ProgramSource programSource(const ProgramRow& row)
{
    // A null fragment or geometry stem becomes an empty string; the defines and captured outputs
    // are passed on as the row holds them.
    return {shaderFile(row.vertex), row.fragment ? shaderFile(row.fragment) : std::string(),
        row.geometry ? shaderFile(row.geometry) : std::string(), row.defines, row.captured};
}

const ProgramRow* findProgramRow(std::span<const ProgramRow> rows, std::string_view name)
{
    // A linear search that compares names by content (a const char* against a string_view) and
    // returns the first row that matches.
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const ProgramRow& row) { return row.name == name; });
    return found == rows.end() ? nullptr : &*found;
}

nolvar::ProgramSource antialiasingSource(int preset)
{
    // The "fxaa" row is present in ownPrograms, so this lookup finds it. Example: preset 3 appends
    // FXAA_PRESET "3" for the fragment stage after the row's own defines, of which it has none.
    nolvar::ProgramSource source = programSource(*findProgramRow(ownPrograms, "fxaa"));
    source.defines.push_back({"FXAA_PRESET", std::to_string(preset), FragmentStageBit});
    return source;
}
