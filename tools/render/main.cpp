// quessa-render: processes an audio file offline through a VST 2.x effect.
#include "render/App.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return qrender::runRenderer(args, std::cout, std::cerr);
}
