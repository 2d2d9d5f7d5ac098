// quillmap: repairs, modifies or removes the installed application by starting
// the installer's programs named in "quillmap.dat" beside it.
#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "QtWizardPrompts.h"
#include "Quillmap.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path folder = ec ? std::filesystem::current_path() : self.parent_path();

    std::vector<std::string> args(argv + 1, argv + argc);
    QtWizardPrompts prompts;
    CQuillmap wizard(folder, prompts);
    return wizard.Run(args);
}
