// The qln program.
#include <memory>

#include "report/run_state.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  // The run state is large (screen, tables): it lives on the heap for the whole run.
  auto run = std::make_unique<qln::Run>();
  return qln::RunProgram(*run, argc, argv, qln::StartOptions{});
}
