// The two libraries of the comparison: the reference builds linked into
// the executable, and OpenBLAS opened at run time from its own file, so
// that both sets of the same Fortran names live in one process.
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <type_traits>

#include "lapack.hpp"

#ifndef QUELMAR_OPENBLAS
#define QUELMAR_OPENBLAS "libopenblas.so.0"
#endif

namespace quelmar::bench {

const Routines& Reference() {
  static const Routines routines{"LAPACK", &slange_, &sgetrf_, &sgecon_,
                                 &sgetri_, &sgetrs_, &sgeqp3_, &sormqr_,
                                 &strtrs_, &sorgqr_, &sgeev_,  &sgemm_};
  return routines;
}

namespace {

struct OpenBlasLibrary {
  void* handle = nullptr;
  Routines routines{};
  std::string problem;

  OpenBlasLibrary() {
    // One thread, as in a single-threaded comparison; set before the
    // library starts, so that it starts no worker threads at all.
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    // RTLD_LOCAL keeps its names out of the reference side's way, and
    // RTLD_DEEPBIND makes its own calls (sgecon_ to slacn2_, sgeev_ to
    // sgemm_, ...) reach its own routines rather than the reference ones
    // already loaded: it is not linked -Bsymbolic.
    handle = dlopen(QUELMAR_OPENBLAS, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (handle == nullptr) {
      const char* why = dlerror();
      problem = why != nullptr ? why : "dlopen failed";
      return;
    }
    routines.name = "OpenBLAS";
    bool complete = true;
    auto take = [&](auto& slot, const char* symbol) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
          dlsym(handle, symbol));
      if (slot == nullptr) {
        complete = false;
        problem += std::string(problem.empty() ? "" : ", ") + "no " + symbol;
      }
    };
    take(routines.slange, "slange_");
    take(routines.sgetrf, "sgetrf_");
    take(routines.sgecon, "sgecon_");
    take(routines.sgetri, "sgetri_");
    take(routines.sgetrs, "sgetrs_");
    take(routines.sgeqp3, "sgeqp3_");
    take(routines.sormqr, "sormqr_");
    take(routines.strtrs, "strtrs_");
    take(routines.sorgqr, "sorgqr_");
    take(routines.sgeev, "sgeev_");
    take(routines.sgemm, "sgemm_");
    using SetThreads = void (*)(int);
    auto set_threads =
        reinterpret_cast<SetThreads>(dlsym(handle, "openblas_set_num_threads"));
    if (set_threads != nullptr) set_threads(1);
    if (!complete) {
      dlclose(handle);
      handle = nullptr;
    }
  }
};

OpenBlasLibrary& Library() {
  static OpenBlasLibrary library;
  return library;
}

}  // namespace

const Routines* OpenBlas(std::string* problem) {
  OpenBlasLibrary& library = Library();
  if (library.handle == nullptr) {
    if (problem != nullptr) *problem = QUELMAR_OPENBLAS ": " + library.problem;
    return nullptr;
  }
  return &library.routines;
}

const char* LoadedFrom(const void* routine) {
  Dl_info info;
  if (dladdr(routine, &info) == 0 || info.dli_fname == nullptr) return "?";
  return info.dli_fname;
}

std::string OpenBlasConfig() {
  OpenBlasLibrary& library = Library();
  if (library.handle == nullptr) return "";
  std::string text;
  using Text = const char* (*)();
  using Count = int (*)();
  if (auto config = reinterpret_cast<Text>(
          dlsym(library.handle, "openblas_get_config"))) {
    text += config();
  }
  if (auto core = reinterpret_cast<Text>(
          dlsym(library.handle, "openblas_get_corename"))) {
    text += std::string(", core ") + core();
  }
  if (auto threads = reinterpret_cast<Count>(
          dlsym(library.handle, "openblas_get_num_threads"))) {
    text += ", " + std::to_string(threads()) + " thread(s)";
  }
  return text;
}

}  // namespace quelmar::bench
