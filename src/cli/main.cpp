#include <iostream>

namespace nalvi::cli {
int run(int argc, char** argv, std::ostream& out, std::ostream& err);
}

int main(int argc, char** argv) { return nalvi::cli::run(argc, argv, std::cout, std::cerr); }
