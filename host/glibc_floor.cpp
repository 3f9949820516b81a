// plugin-host on Linux needs no newer glibc than the plugin: glibc 2.14 on x86-64, 2.17 on
// AArch64 (scripts/check-so-versions.sh). The link wraps (-Wl,--wrap, host/CMakeLists.txt) each
// call, ours and the static libstdc++'s, that the build machine's glibc gives a newer version:
// a wrapper calls the function's oldest version, or does the work itself where old glibc has no
// such function.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#define QVZ_GLIBC_BASE "GLIBC_2.2.5"
// The struct stat layout version the old stat functions take (_STAT_VER).
constexpr int kStatVersion = 1;
#elif defined(__aarch64__)
#define QVZ_GLIBC_BASE "GLIBC_2.17"
constexpr int kStatVersion = 0;
#else
#error "no glibc floor for this machine"
#endif

// qvz_old_NAME: NAME at its oldest version.
#define QVZ_OLD(name) __asm__(".symver qvz_old_" #name ", " #name "@" QVZ_GLIBC_BASE)

extern "C" {

using StartMain = int (*)(int, char**, char**);
using Init = void (*)(int, char**, char**);
int qvz_old___libc_start_main(StartMain, int, char**, Init, void (*)(), void (*)(), void*);
QVZ_OLD(__libc_start_main);

// The program's constructors, as the start files before glibc 2.34 ran them (__libc_csu_init):
// _init, then .init_array. Since 2.34 the start files pass no init function and leave this to
// __libc_start_main@GLIBC_2.34; the old version runs only the init function it is given (and,
// on a newer glibc, then does not run them itself). The dynamic linker runs .preinit_array.
void _init();
extern Init __init_array_start[] __attribute__((visibility("hidden")));
extern Init __init_array_end[] __attribute__((visibility("hidden")));
static void qvz_run_constructors(int argc, char** argv, char** envp) {
  _init();
  const std::size_t count = static_cast<std::size_t>(__init_array_end - __init_array_start);
  for (std::size_t i = 0; i < count; ++i) __init_array_start[i](argc, argv, envp);
}

int __wrap___libc_start_main(StartMain main, int argc, char** argv, Init init, void (*fini)(), void (*rtld_fini)(),
                             void* stack_end) {
  return qvz_old___libc_start_main(main, argc, argv, init != nullptr ? init : qvz_run_constructors, fini, rtld_fini,
                                   stack_end);
}

void* qvz_old_dlopen(const char*, int);
QVZ_OLD(dlopen);
void* __wrap_dlopen(const char* file, int mode) { return qvz_old_dlopen(file, mode); }
void* qvz_old_dlsym(void*, const char*);
QVZ_OLD(dlsym);
void* __wrap_dlsym(void* handle, const char* name) { return qvz_old_dlsym(handle, name); }
int qvz_old_dlclose(void*);
QVZ_OLD(dlclose);
int __wrap_dlclose(void* handle) { return qvz_old_dlclose(handle); }
char* qvz_old_dlerror();
QVZ_OLD(dlerror);
char* __wrap_dlerror() { return qvz_old_dlerror(); }

int qvz_old_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
QVZ_OLD(pthread_create);
int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  return qvz_old_pthread_create(thread, attr, start, arg);
}
int qvz_old_pthread_join(pthread_t, void**);
QVZ_OLD(pthread_join);
int __wrap_pthread_join(pthread_t thread, void** result) { return qvz_old_pthread_join(thread, result); }
int qvz_old_pthread_detach(pthread_t);
QVZ_OLD(pthread_detach);
int __wrap_pthread_detach(pthread_t thread) { return qvz_old_pthread_detach(thread); }
int qvz_old_pthread_once(pthread_once_t*, void (*)());
QVZ_OLD(pthread_once);
int __wrap_pthread_once(pthread_once_t* once, void (*routine)()) { return qvz_old_pthread_once(once, routine); }
int qvz_old_pthread_key_create(pthread_key_t*, void (*)(void*));
QVZ_OLD(pthread_key_create);
int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return qvz_old_pthread_key_create(key, destructor);
}
int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return qvz_old_pthread_key_create(key, destructor);
}
int qvz_old_pthread_key_delete(pthread_key_t);
QVZ_OLD(pthread_key_delete);
int __wrap_pthread_key_delete(pthread_key_t key) { return qvz_old_pthread_key_delete(key); }
void* qvz_old_pthread_getspecific(pthread_key_t);
QVZ_OLD(pthread_getspecific);
void* __wrap_pthread_getspecific(pthread_key_t key) { return qvz_old_pthread_getspecific(key); }
int qvz_old_pthread_setspecific(pthread_key_t, const void*);
QVZ_OLD(pthread_setspecific);
int __wrap_pthread_setspecific(pthread_key_t key, const void* value) { return qvz_old_pthread_setspecific(key, value); }

int qvz_old_pthread_rwlock_init(pthread_rwlock_t*, const pthread_rwlockattr_t*);
QVZ_OLD(pthread_rwlock_init);
int __wrap_pthread_rwlock_init(pthread_rwlock_t* lock, const pthread_rwlockattr_t* attr) {
  return qvz_old_pthread_rwlock_init(lock, attr);
}
int qvz_old_pthread_rwlock_destroy(pthread_rwlock_t*);
QVZ_OLD(pthread_rwlock_destroy);
int __wrap_pthread_rwlock_destroy(pthread_rwlock_t* lock) { return qvz_old_pthread_rwlock_destroy(lock); }
int qvz_old_pthread_rwlock_rdlock(pthread_rwlock_t*);
QVZ_OLD(pthread_rwlock_rdlock);
int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock) { return qvz_old_pthread_rwlock_rdlock(lock); }
int qvz_old_pthread_rwlock_tryrdlock(pthread_rwlock_t*);
QVZ_OLD(pthread_rwlock_tryrdlock);
int __wrap_pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) { return qvz_old_pthread_rwlock_tryrdlock(lock); }
int qvz_old_pthread_rwlock_wrlock(pthread_rwlock_t*);
QVZ_OLD(pthread_rwlock_wrlock);
int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock) { return qvz_old_pthread_rwlock_wrlock(lock); }
int qvz_old_pthread_rwlock_trywrlock(pthread_rwlock_t*);
QVZ_OLD(pthread_rwlock_trywrlock);
int __wrap_pthread_rwlock_trywrlock(pthread_rwlock_t* lock) { return qvz_old_pthread_rwlock_trywrlock(lock); }
int qvz_old_pthread_rwlock_unlock(pthread_rwlock_t*);
QVZ_OLD(pthread_rwlock_unlock);
int __wrap_pthread_rwlock_unlock(pthread_rwlock_t* lock) { return qvz_old_pthread_rwlock_unlock(lock); }

// stat and its kin before glibc 2.33: __xstat and the others, told the layout of struct stat
// (the same as struct stat64 on these machines).
int qvz_old___xstat(int, const char*, struct stat*);
QVZ_OLD(__xstat);
int qvz_old___lxstat(int, const char*, struct stat*);
QVZ_OLD(__lxstat);
int qvz_old___fxstat(int, int, struct stat*);
QVZ_OLD(__fxstat);
int __wrap_stat(const char* path, struct stat* buf) { return qvz_old___xstat(kStatVersion, path, buf); }
int __wrap_stat64(const char* path, struct stat* buf) { return qvz_old___xstat(kStatVersion, path, buf); }
int __wrap_lstat(const char* path, struct stat* buf) { return qvz_old___lxstat(kStatVersion, path, buf); }
int __wrap_lstat64(const char* path, struct stat* buf) { return qvz_old___lxstat(kStatVersion, path, buf); }
int __wrap_fstat(int fd, struct stat* buf) { return qvz_old___fxstat(kStatVersion, fd, buf); }
int __wrap_fstat64(int fd, struct stat* buf) { return qvz_old___fxstat(kStatVersion, fd, buf); }

// glibc 2.32's flag that no second thread has started, which libstdc++ reads to pass by atomic
// operations: here always false, so they are always atomic.
char __wrap___libc_single_threaded = 0;

// Functions old glibc lacks, done here as glibc does them.
int __wrap_memfd_create(const char* name, unsigned flags) {
  return static_cast<int>(syscall(SYS_memfd_create, name, flags));
}

void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
  void* block = nullptr;
  return posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) == 0 ? block : nullptr;
}

char* __wrap_secure_getenv(const char* name) {
  return getuid() == geteuid() && getgid() == getegid() ? getenv(name) : nullptr;
}

int __wrap_getentropy(void* buffer, std::size_t length) {
  if (length > 256) {
    errno = EIO;
    return -1;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const long got = syscall(SYS_getrandom, bytes, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    bytes += got;
    length -= static_cast<std::size_t>(got);
  }
  return 0;
}

std::uint32_t __wrap_arc4random() {
  std::uint32_t value = 0;
  if (__wrap_getentropy(&value, sizeof value) != 0) abort();
  return value;
}

}  // extern "C"
