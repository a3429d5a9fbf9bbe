// The text side of shader loading, free of any GL call: stage defines, the
// hoisted `#version` line, caller defines and recursive `#include` expansion
// with marker comments and `#line` directives. `Shader` runs this before it
// hands the text to the GL compiler; tests run it on plain files.
#pragma once

#include <GL/glew.h>

#include <map>
#include <set>
#include <string>

namespace nolvar {

// Preprocessor definitions, name -> value, emitted in ascending byte order
// of the name.
using ShaderDefines = std::map<std::string, std::string>;

// The define name that marks a stage ("VERTEX_SHADER" for GL_VERTEX_SHADER
// ...), or null for a stage without one.
const char* stageDefineName(GLenum stage);

// Reads a whole text file with "\r\n" line endings turned into "\n"; false
// when `path` is not a readable regular file.
bool readShaderFile(const std::string& path, std::string& text);

// Builds the text handed to the compiler: the `#version` line of `source`
// first, then one "#define NAME VALUE" line per define, then the rest of the
// source, all with includes expanded. `path` names the source for messages
// and locates its includes. False (with a message) when anything but blanks
// precedes "#version".
// When `files` is given, the files the text came from (`path` and every file
// it included) are added to it by their canonical paths.
bool assembleShaderSource(const std::string& source, const ShaderDefines& defines,
                          const std::string& path, std::string& output, std::set<std::string>* files = nullptr);

// Expands the `#include` directives of `text`, which came from `path`:
// includes are looked up beside `path`, then under the working directory.
// A file that is already being expanded further up is reported and left
// out, so include cycles end.
std::string expandIncludes(const std::string& text, const std::string& path, std::set<std::string>* files = nullptr);

// The canonical form of `path` (symbolic links, "." and ".." resolved), or
// `path` itself when it does not exist; how `files` above names them.
std::string canonicalShaderPath(const std::string& path);

} // namespace nolvar
