// The text side of shader loading, free of any GL call: stage defines, the
// hoisted `#version` line, caller defines and recursive `#include` expansion
// with marker comments and `#line` directives. `Shader` runs this before it
// hands the text to the GL compiler; tests run it on plain files.
//
// The work is bounded whatever the files hold: a file larger than
// `largestShaderText` is not read, includes nest at most `deepestInclude`
// levels, and the includes of one shader add at most `largestShaderText`
// bytes in all (their texts, counted each time they are expanded, and the
// markers), which an include tree that fans out would otherwise multiply
// without end. Each file is looked up and read once per shader, and each
// message written once.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>

namespace nolvar {

// Preprocessor definitions, name -> value, emitted in ascending byte order
// of the name.
using ShaderDefines = std::map<std::string, std::string>;

inline constexpr std::size_t largestShaderText = std::size_t{1} << 20; // bytes
inline constexpr int deepestInclude = 16;                              // levels of nested includes

// The define name that marks a stage ("VERTEX_SHADER" for GL_VERTEX_SHADER
// ...), or null for a stage without one.
const char* stageDefineName(GLenum stage);

// Reads a whole text file with "\r\n" line endings turned into "\n"; false
// when `path` is not a readable regular file of at most `largestShaderText`
// bytes, with the reason in `problem` when it is given.
bool readShaderFile(const std::string& path, std::string& text, std::string* problem = nullptr);

// Builds the text handed to the compiler: the `#version` line of `source`
// first, then one "#define NAME VALUE" line per define, then the rest of the
// source, all with includes expanded. `path` names the source for messages
// and locates its includes. False (with a message) when anything but blanks
// precedes "#version", or when the expansion passes `largestShaderText`.
// When `files` is given, the files the text came from (`path` and every file
// it included) are added to it by their canonical paths.
bool assembleShaderSource(const std::string& source, const ShaderDefines& defines,
                          const std::string& path, std::string& output, std::set<std::string>* files = nullptr);

// Expands the `#include` directives of `text`, which came from `path`:
// includes are looked up beside `path`, then under the working directory.
// A file that is already being expanded further up is reported and left
// out, so include cycles end; so is an include nested too deep. Once the
// includes have added `largestShaderText` bytes the expansion stops (the
// text is then incomplete: `complete`, when given, is set to false).
std::string expandIncludes(const std::string& text, const std::string& path, std::set<std::string>* files = nullptr,
                           bool* complete = nullptr);

// The canonical form of `path` (symbolic links, "." and ".." resolved), or
// `path` itself when it does not exist; how `files` above names them.
std::string canonicalShaderPath(const std::string& path);

} // namespace nolvar
