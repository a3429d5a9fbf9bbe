// Shader source assembly and `#include` expansion as plain text functions.
// Messages go to standard error, one line each, flushed.
#include "engine/gpu/ShaderPreprocessor.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

namespace nolvar {
namespace {

const std::string_view versionToken = "#version";
const std::string_view includeToken = "#include";

struct SplitPath {
    std::string directory; // "" when the path has no separator
    std::string name;
};

// Splits at the last "/" or "\\".
SplitPath splitPath(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos)
        return {"", path};
    return {path.substr(0, separator), path.substr(separator + 1)};
}

// Joins the non-empty parts with "/".
std::string joinPath(std::initializer_list<std::string> parts)
{
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    return joined;
}

// True when the first character that is not a space or tab is "#".
bool startsWithHash(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

std::vector<std::string> splitWords(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t begin = line.find_first_not_of(" \t\n");
    while (begin != std::string_view::npos) {
        const std::size_t end = line.find_first_of(" \t\n", begin);
        words.emplace_back(line.substr(begin, end - begin));
        begin = line.find_first_not_of(" \t\n", end);
    }
    return words;
}

// Drops the quotes or angle brackets around an include argument.
std::string stripDelimiters(const std::string& word)
{
    const std::size_t begin = word.find_first_not_of("\"<");
    if (begin == std::string::npos)
        return "";
    const std::size_t end = word.find_last_not_of("\">");
    return end < begin ? "" : word.substr(begin, end - begin + 1);
}

// The working directory as a string, or "" where it cannot be read.
std::string workingDirectory()
{
    boost::system::error_code error;
    const boost::filesystem::path directory = boost::filesystem::current_path(error);
    return error ? "" : directory.string();
}

// One identity per file, however the path to it was spelled.
std::string fileIdentity(const std::string& path)
{
    boost::system::error_code error;
    const boost::filesystem::path canonical = boost::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

// Expands includes recursively, remembering the files on the current
// include chain so that a file including itself is caught.
class IncludeExpander {
public:
    IncludeExpander(const std::string& topLevelPath, std::set<std::string>* files) : files(files)
    {
        boost::system::error_code error;
        if (boost::filesystem::is_regular_file(topLevelPath, error))
            openFiles.insert(fileIdentity(topLevelPath));
        if (files)
            files->insert(fileIdentity(topLevelPath));
    }

    // `name` labels markers and messages; `directory` locates includes.
    std::string expand(const std::string& text, const std::string& name, const std::string& directory)
    {
        std::string output;
        int lineNumber = 1;
        for (std::size_t begin = 0; begin < text.size(); ++lineNumber) {
            const std::size_t newline = text.find('\n', begin);
            const std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
            expandLine(std::string_view(text).substr(begin, end - begin), name, directory, lineNumber, output);
            begin = end;
        }
        return output;
    }

private:
    void expandLine(std::string_view line, const std::string& name, const std::string& directory,
                    int lineNumber, std::string& output)
    {
        if (!startsWithHash(line)) {
            output += line;
            return;
        }
        const std::vector<std::string> words = splitWords(line);
        if (words.front() != includeToken) {
            output += line;
            return;
        }
        if (words.size() != 2) {
            std::cerr << name << ":" << lineNumber << ": Error while processing " << includeToken << std::endl;
            return;
        }
        const std::string marker = " ----------------\n";
        output += "// ----------- VVV INCLUDE " + name + marker;
        output += includedText(words[1], name, directory, lineNumber) + "\n";
        output += "// ----------- ^^^ INCLUDE " + name + marker;
        output += "#line " + std::to_string(lineNumber) + "\n";
    }

    // The expanded text of the file named by `argument`, or "" when it
    // cannot be read or is already being expanded. A cycle is reported once
    // per top-level file, and the cycle is checked before the file is read,
    // so a file that includes itself many times costs little.
    std::string includedText(const std::string& argument, const std::string& name, const std::string& directory,
                             int lineNumber)
    {
        const SplitPath include = splitPath(stripDelimiters(argument));
        std::string path = joinPath({directory, include.directory, include.name});
        if (!isFile(path))
            path = joinPath({workingDirectory(), include.directory, include.name});
        if (!isFile(path)) {
            std::cerr << "Can't open file '" << include.name << "'" << std::endl;
            return "";
        }
        const std::string identity = fileIdentity(path);
        if (files)
            files->insert(identity);
        if (openFiles.count(identity)) {
            if (reportedCycles.insert(identity).second)
                std::cerr << name << ":" << lineNumber << ": include cycle: '" << path
                          << "' is already being expanded" << std::endl;
            return "";
        }
        std::string text;
        if (!readShaderFile(path, text)) {
            std::cerr << "Can't open file '" << include.name << "'" << std::endl;
            return "";
        }
        openFiles.insert(identity);
        std::string expanded = expand(text, argument, joinPath({directory, include.directory}));
        openFiles.erase(identity);
        return expanded;
    }

    static bool isFile(const std::string& path)
    {
        boost::system::error_code error;
        return boost::filesystem::is_regular_file(path, error);
    }

    std::set<std::string> openFiles;      // identities of the files on the include chain
    std::set<std::string> reportedCycles; // identities whose cycle was reported
    std::set<std::string>* files;     // every file read, or null
};

} // namespace

const char* stageDefineName(GLenum stage)
{
    switch (stage) {
    case GL_VERTEX_SHADER:
        return "VERTEX_SHADER";
    case GL_FRAGMENT_SHADER:
        return "FRAGMENT_SHADER";
    case GL_GEOMETRY_SHADER:
        return "GEOMETRY_SHADER";
    case GL_TESS_CONTROL_SHADER:
        return "TESS_CONTROL_SHADER";
    case GL_TESS_EVALUATION_SHADER:
        return "TESS_EVALUATION_SHADER";
    default:
        return nullptr;
    }
}

bool readShaderFile(const std::string& path, std::string& text)
{
    boost::system::error_code error;
    if (!boost::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    text.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r' || i + 1 >= raw.size() || raw[i + 1] != '\n')
            text += raw[i];
    }
    return true;
}

bool assembleShaderSource(const std::string& source, const ShaderDefines& defines, const std::string& path,
                          std::string& output, std::set<std::string>* files)
{
    const std::size_t versionAt = source.find(versionToken);
    std::string text;
    std::size_t bodyStart = 0;
    if (versionAt != std::string::npos) {
        if (source.find_first_not_of(" \t\r\n") < versionAt) {
            std::cerr << path << ": compilation failed: #version must be the first token" << std::endl;
            return false;
        }
        const std::size_t newline = source.find('\n', versionAt);
        bodyStart = newline == std::string::npos ? source.size() : newline + 1;
        text = source.substr(versionAt, bodyStart - versionAt);
        if (text.back() != '\n')
            text += '\n'; // a source that is only a version line must not run into the defines
    }
    for (const auto& [name, value] : defines)
        text += "#define " + name + " " + value + "\n";
    text += source.substr(bodyStart);
    output = expandIncludes(text, path, files);
    return true;
}

std::string expandIncludes(const std::string& text, const std::string& path, std::set<std::string>* files)
{
    const SplitPath split = splitPath(path);
    return IncludeExpander(path, files).expand(text, split.name, split.directory);
}

std::string canonicalShaderPath(const std::string& path)
{
    return fileIdentity(path);
}

} // namespace nolvar
