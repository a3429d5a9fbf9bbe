// prolusa-fbx-check FILE...: for each FBX file, one line on standard output,
// "FILE<TAB>ok<TAB>N meshes" when the importer's isolated read takes it, else
// "FILE<TAB>Initialize" or "FILE<TAB>Import" and the reason the importer
// would print ("crashed with signal SIGABRT (Aborted)", "exceeded the memory
// limit of 2048 MiB", Assimp's own error text, ...), one line as every
// diagnostic of the importer. The importer's warnings
// go to standard error as usual, among them the one for a reader that
// crashed after delivering a file's scene. Exit status 0 when every file was
// read, 1 otherwise. Used to try files from elsewhere before they join
// data/meshes/, and by tools/content/fbx/corrupt_fixtures.py.
#include "engine/import/SceneRead.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "prolusa-fbx-check: usage: prolusa-fbx-check FILE..." << std::endl;
        return 2;
    }
    bool allRead = true;
    for (int i = 1; i < argc; ++i) {
        nolvar::ReadFailure failure;
        const auto scene = nolvar::readFbxSceneIsolated(argv[i], nolvar::ReadLimits{}, failure);
        if (scene)
            std::cout << argv[i] << "\tok\t" << scene->mNumMeshes << " meshes" << std::endl;
        else
            std::cout << argv[i] << '\t' << failure.step << '\t' << failure.error << std::endl;
        allRead = allRead && scene;
    }
    return allRead ? 0 : 1;
}
