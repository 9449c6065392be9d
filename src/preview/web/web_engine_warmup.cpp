#include "preview/web/web_engine_warmup.h"

#include "preview/prepare/viewer_bundle.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <gio/gio.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace tsl {
namespace {

// The graphics driver Mesa opens for a display is the same file whichever display opens it; a
// display of our own, made and ended here, leaves it loaded and relocated for WebKit's, as long
// as something else still holds it. The library is reached through the loader rather than
// linked: a system without EGL simply has nothing to warm.
struct Egl {
  PFNEGLGETPLATFORMDISPLAYPROC getPlatformDisplay = nullptr;
  PFNEGLINITIALIZEPROC initialize = nullptr;
  PFNEGLTERMINATEPROC terminate = nullptr;
  PFNEGLBINDAPIPROC bindApi = nullptr;
  PFNEGLCREATECONTEXTPROC createContext = nullptr;
  PFNEGLMAKECURRENTPROC makeCurrent = nullptr;
  PFNEGLDESTROYCONTEXTPROC destroyContext = nullptr;
  PFNEGLRELEASETHREADPROC releaseThread = nullptr;
  PFNEGLQUERYSTRINGPROC queryString = nullptr;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// Every graphics driver and compiler library loaded by now, opened once more so that ending
// the display here does not unload them again.
void holdDriverLibraries() {
  std::vector<std::string> names;
  ::dl_iterate_phdr(
      +[](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name;
        if (name != nullptr &&
            (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libLLVM") != nullptr ||
             std::strstr(name, "libgallium") != nullptr))
          static_cast<std::vector<std::string>*>(data)->emplace_back(name);
        return 0;
      },
      &names);
  // Never closed: the program keeps them for WebKit.
  for (const std::string& name : names) ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

void warmGraphicsDriver() {
  // Never closed: WebKit opens it again at once.
  void* library = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  Egl egl;
  if (library == nullptr || !bind(library, "eglGetPlatformDisplay", egl.getPlatformDisplay) ||
      !bind(library, "eglInitialize", egl.initialize) ||
      !bind(library, "eglTerminate", egl.terminate) || !bind(library, "eglBindAPI", egl.bindApi) ||
      !bind(library, "eglCreateContext", egl.createContext) ||
      !bind(library, "eglMakeCurrent", egl.makeCurrent) ||
      !bind(library, "eglDestroyContext", egl.destroyContext) ||
      !bind(library, "eglReleaseThread", egl.releaseThread) ||
      !bind(library, "eglQueryString", egl.queryString))
    return;
  // A display of no window system: it needs no connection of its own to the X server, and it
  // opens the driver of the machine's graphics device, or the software one, as WebKit's does.
  EGLDisplay display =
      egl.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return;
  EGLint major = 0;
  EGLint minor = 0;
  if (egl.initialize(display, &major, &minor) != EGL_TRUE) return;
  // A context made current once starts the driver's code compiler, which is set up once per
  // process.
  const char* extensions = egl.queryString(display, EGL_EXTENSIONS);
  if (extensions != nullptr && std::strstr(extensions, "EGL_KHR_surfaceless_context") != nullptr &&
      std::strstr(extensions, "EGL_KHR_no_config_context") != nullptr &&
      egl.bindApi(EGL_OPENGL_ES_API) == EGL_TRUE) {
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = egl.createContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) {
      egl.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
      egl.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      egl.destroyContext(display, context);
    }
  }
  holdDriverLibraries();
  egl.terminate(display);
  egl.releaseThread();
}

}  // namespace

void warmWebEngine(const std::string& bundlePath) {
  setViewerBundlePath(bundlePath);
  viewerBundleMember("");
  warmGraphicsDriver();
  // The process's one connection to the session bus, which the first view asks for; with no
  // bus in the environment this is where one is looked for (or started) instead. Kept.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  // The first view asks the accessibility bus for its address before it starts its web
  // process, and waits for the answer on the GUI thread: hundreds of milliseconds when the
  // session bus has to start that bus first. Asked here, the bus is running by then and the
  // view's own question is answered at once. The answer itself is of no use here; the wait is
  // WebKit's own.
  GVariant* address = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr);
  if (address != nullptr) g_variant_unref(address);
}

}  // namespace tsl
