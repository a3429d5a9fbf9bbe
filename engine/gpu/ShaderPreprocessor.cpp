// Shader source assembly and `#include` expansion as plain text functions.
// Messages go to standard error, one line each, flushed.
#include "engine/gpu/ShaderPreprocessor.h"

#include "engine/gpu/DiagnosticText.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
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

bool isFile(const std::string& path)
{
    boost::system::error_code error;
    return boost::filesystem::is_regular_file(path, error);
}

// Expands includes recursively, remembering the files on the current
// include chain so that a file including itself is caught. Every file is
// looked up and read once per expansion, however often it is named, and
// every message is written once.
class IncludeExpander {
public:
    IncludeExpander(const std::string& topLevelPath, std::set<std::string>* files)
        : files(files), workingDirectory(nolvar::workingDirectory())
    {
        if (isFile(topLevelPath))
            openFiles.insert(fileIdentity(topLevelPath));
        if (files)
            files->insert(fileIdentity(topLevelPath));
    }

    // `name` labels markers and messages; `directory` locates includes.
    std::string expand(const std::string& text, const std::string& name, const std::string& directory)
    {
        std::string output;
        int lineNumber = 1;
        for (std::size_t begin = 0; begin < text.size() && !overLimit; ++lineNumber) {
            const std::size_t newline = text.find('\n', begin);
            const std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
            expandLine(std::string_view(text).substr(begin, end - begin), name, directory, lineNumber, output);
            begin = end;
        }
        return output;
    }

    bool complete() const { return !overLimit; }

private:
    // Where a path leads: a regular file and its identity, or nothing.
    struct Lookup {
        bool file = false;
        std::string identity;
    };

    // A file's text, or why it cannot be read.
    struct Contents {
        bool read = false;
        std::string text;
        std::string problem;
    };

    // Counts `bytes` that an include adds against the limit of the whole
    // expansion; false once it is passed.
    bool spend(std::size_t bytes)
    {
        added += bytes;
        overLimit = overLimit || added > largestShaderText;
        return !overLimit;
    }

    void report(const std::string& message)
    {
        if (reported.insert(message).second)
            std::cerr << message << std::endl;
    }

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
        const std::string where = oneLine(name) + ":" + std::to_string(lineNumber);
        if (words.size() != 2) {
            report(where + ": Error while processing " + std::string(includeToken));
            return;
        }
        const std::string marker = " ----------------\n";
        const std::string open = "// ----------- VVV INCLUDE " + name + marker;
        const std::string close = "// ----------- ^^^ INCLUDE " + name + marker;
        const std::string lineDirective = "#line " + std::to_string(lineNumber) + "\n";
        if (!spend(open.size() + close.size() + lineDirective.size() + 1)) {
            reportOverLimit(where, words[1]);
            return;
        }
        const std::string text = includedText(words[1], where, directory);
        if (overLimit)
            return;
        output += open + text + "\n" + close + lineDirective;
    }

    void reportOverLimit(const std::string& where, const std::string& argument)
    {
        report(where + ": the text with its includes passes " + mebibytes(largestShaderText) + " at " +
               oneLine(argument) + "; the shader is not compiled");
    }

    // The expanded text of the file named by `argument`, or "" when it
    // cannot be read, is already being expanded or is nested too deep. A
    // cycle is reported once per top-level file, and the cycle is checked
    // before the file is read, so a file that includes itself many times
    // costs little.
    std::string includedText(const std::string& argument, const std::string& where, const std::string& directory)
    {
        const SplitPath include = splitPath(stripDelimiters(argument));
        std::string path = joinPath({directory, include.directory, include.name});
        const Lookup* found = &lookUp(path);
        if (!found->file) {
            path = joinPath({workingDirectory, include.directory, include.name});
            found = &lookUp(path);
        }
        if (!found->file) {
            report("Can't open file '" + oneLine(include.name) + "'");
            return "";
        }
        const std::string& identity = found->identity;
        if (files)
            files->insert(identity);
        if (openFiles.count(identity)) {
            if (reportedCycles.insert(identity).second)
                report(where + ": include cycle: '" + oneLine(path) + "' is already being expanded");
            return "";
        }
        if (depth >= deepestInclude) {
            report(where + ": includes nest deeper than " + std::to_string(deepestInclude) + " levels; " +
                   oneLine(argument) + " is left out");
            return "";
        }
        const Contents& contents = read(identity);
        if (!contents.read) {
            report("Can't open file '" + oneLine(include.name) + "': " + contents.problem);
            return "";
        }
        if (!spend(contents.text.size())) {
            reportOverLimit(where, argument);
            return "";
        }
        openFiles.insert(identity);
        ++depth;
        std::string expanded = expand(contents.text, argument, joinPath({directory, include.directory}));
        --depth;
        openFiles.erase(identity);
        return expanded;
    }

    const Lookup& lookUp(const std::string& path)
    {
        auto [entry, added] = lookups.try_emplace(path);
        if (added && isFile(path))
            entry->second = {true, fileIdentity(path)};
        return entry->second;
    }

    const Contents& read(const std::string& identity)
    {
        auto [entry, added] = texts.try_emplace(identity);
        if (added)
            entry->second.read = readShaderFile(identity, entry->second.text, &entry->second.problem);
        return entry->second;
    }

    std::set<std::string> openFiles;      // identities of the files on the include chain
    std::set<std::string> reportedCycles; // identities whose cycle was reported
    std::set<std::string> reported;       // messages written
    std::map<std::string, Lookup> lookups;  // by the path tried
    std::map<std::string, Contents> texts;  // by identity
    std::set<std::string>* files;         // every file read, or null
    const std::string workingDirectory;
    int depth = 0;         // includes open on the chain
    std::size_t added = 0; // bytes of included text and markers, every expansion counted
    bool overLimit = false;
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

bool readShaderFile(const std::string& path, std::string& text, std::string* problem)
{
    std::string ignored;
    std::string& reason = problem ? *problem : ignored;
    boost::system::error_code error;
    const boost::filesystem::file_status status = boost::filesystem::status(path, error);
    if (!boost::filesystem::exists(status)) {
        reason = "file not found";
        return false;
    }
    if (!boost::filesystem::is_regular_file(status)) {
        reason = "not a regular file";
        return false;
    }
    const std::uintmax_t size = boost::filesystem::file_size(path, error);
    if (!error && size > largestShaderText) {
        reason = mebibytes(size) + ", more than the " + mebibytes(largestShaderText) + " a shader file may hold";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::string raw;
    raw.resize((error ? largestShaderText : static_cast<std::size_t>(size)) + 1); // one more shows growth
    file.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    if (file.bad() || (!file && !file.eof())) {
        reason = "cannot be read";
        return false;
    }
    raw.resize(static_cast<std::size_t>(file.gcount()));
    if (raw.size() > largestShaderText) { // it grew since it was measured
        reason = "more than the " + mebibytes(largestShaderText) + " a shader file may hold";
        return false;
    }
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
    bool complete = true;
    output = expandIncludes(text, path, files, &complete);
    return complete;
}

std::string expandIncludes(const std::string& text, const std::string& path, std::set<std::string>* files,
                           bool* complete)
{
    const SplitPath split = splitPath(path);
    IncludeExpander expander(path, files);
    std::string expanded = expander.expand(text, split.name, split.directory);
    if (complete)
        *complete = expander.complete();
    return expanded;
}

std::string canonicalShaderPath(const std::string& path)
{
    return fileIdentity(path);
}

} // namespace nolvar
