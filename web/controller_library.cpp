// The controller library as a module of its own, for a controller that is not a program
// of this build: a Python script in the page. Its calls are exported; the run is read in
// as the module starts, as a process's is when the library loads, and ended by
// pucksim_lab_end, which writes what a process's exit writes.
#include <cstdio>
#include <cstdlib>

extern "C" void pucksim_lab_end(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

// Never called: the page starts the module without its main (noInitialRun).
int main() {
    return 0;
}
