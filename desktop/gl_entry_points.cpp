/*
 * Fills one process-wide table of OpenGL extension entry points and answers questions about it.
 * LoadGLEntryPoints and LoadFramebufferExtension read the current context's GL_EXTENSIONS text and
 * ask the host for pointers by name only for a set that text names. ClearGLEntryPoints puts every
 * pointer back to null. HasGLExtension tests for a whole word of the text, while
 * GLEntryPointAvailable looks a name up in the table itself. The loaders never clear first, so a
 * pointer of a set they skip keeps whatever value it had.
 */
#include "gl_entry_points.h"

#include <cstring>

#include "host/host_window.h"

GLEntryPointTable GLEntryPoints;

namespace {

// Casts the host's untyped answer to the field's own function-pointer type, so each call site
// names only the field and the entry point.
template <class Pointer>
void Load(Pointer& pointer, const char* name) {
  pointer = reinterpret_cast<Pointer>(host::GetProcAddress(name));
}

// glGetString may return null, and each caller here checks for that before reading the text.
const char* ExtensionText() { return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)); }

// Maps a name to the current value of its table field by a linear scan of a list built on each
// call, so the answer reflects the table at the moment of asking. A name not in the list answers
// false, the same as one never loaded.
bool Loaded(const char* name) {
  const GLEntryPointTable& t = GLEntryPoints;
  struct {
    const char* name;
    const void* pointer;
  } const entries[] = {
      {"glActiveTextureARB", reinterpret_cast<const void*>(t.glActiveTextureARB)},
      {"glMultiTexCoord2fARB", reinterpret_cast<const void*>(t.glMultiTexCoord2fARB)},
      {"glClientActiveTextureARB", reinterpret_cast<const void*>(t.glClientActiveTextureARB)},
      {"glGenBuffersARB", reinterpret_cast<const void*>(t.glGenBuffersARB)},
      {"glBindBufferARB", reinterpret_cast<const void*>(t.glBindBufferARB)},
      {"glBufferDataARB", reinterpret_cast<const void*>(t.glBufferDataARB)},
      {"glDeleteBuffersARB", reinterpret_cast<const void*>(t.glDeleteBuffersARB)},
      {"glMapBufferARB", reinterpret_cast<const void*>(t.glMapBufferARB)},
      {"glUnmapBufferARB", reinterpret_cast<const void*>(t.glUnmapBufferARB)},
      {"glGetBufferParameterivARB", reinterpret_cast<const void*>(t.glGetBufferParameterivARB)},
      {"glCreateProgramObjectARB", reinterpret_cast<const void*>(t.glCreateProgramObjectARB)},
      {"glDeleteObjectARB", reinterpret_cast<const void*>(t.glDeleteObjectARB)},
      {"glCreateShaderObjectARB", reinterpret_cast<const void*>(t.glCreateShaderObjectARB)},
      {"glShaderSourceARB", reinterpret_cast<const void*>(t.glShaderSourceARB)},
      {"glCompileShaderARB", reinterpret_cast<const void*>(t.glCompileShaderARB)},
      {"glGetObjectParameterivARB", reinterpret_cast<const void*>(t.glGetObjectParameterivARB)},
      {"glAttachObjectARB", reinterpret_cast<const void*>(t.glAttachObjectARB)},
      {"glGetInfoLogARB", reinterpret_cast<const void*>(t.glGetInfoLogARB)},
      {"glLinkProgramARB", reinterpret_cast<const void*>(t.glLinkProgramARB)},
      {"glUseProgramObjectARB", reinterpret_cast<const void*>(t.glUseProgramObjectARB)},
      {"glGetUniformLocationARB", reinterpret_cast<const void*>(t.glGetUniformLocationARB)},
      {"glUniform1fARB", reinterpret_cast<const void*>(t.glUniform1fARB)},
      {"glUniform1iARB", reinterpret_cast<const void*>(t.glUniform1iARB)},
      {"glBindRenderbufferEXT", reinterpret_cast<const void*>(t.glBindRenderbufferEXT)},
      {"glDeleteRenderbuffersEXT", reinterpret_cast<const void*>(t.glDeleteRenderbuffersEXT)},
      {"glGenRenderbuffersEXT", reinterpret_cast<const void*>(t.glGenRenderbuffersEXT)},
      {"glRenderbufferStorageEXT", reinterpret_cast<const void*>(t.glRenderbufferStorageEXT)},
      {"glBindFramebufferEXT", reinterpret_cast<const void*>(t.glBindFramebufferEXT)},
      {"glDeleteFramebuffersEXT", reinterpret_cast<const void*>(t.glDeleteFramebuffersEXT)},
      {"glGenFramebuffersEXT", reinterpret_cast<const void*>(t.glGenFramebuffersEXT)},
      {"glCheckFramebufferStatusEXT", reinterpret_cast<const void*>(t.glCheckFramebufferStatusEXT)},
      {"glFramebufferTexture2DEXT", reinterpret_cast<const void*>(t.glFramebufferTexture2DEXT)},
      {"glFramebufferRenderbufferEXT", reinterpret_cast<const void*>(t.glFramebufferRenderbufferEXT)},
  };
  for (const auto& e : entries)
    if (std::strcmp(e.name, name) == 0) return e.pointer != nullptr;
  return false;
}

}  // namespace

// Every occurrence is tried, not only the first, because an earlier hit may be the front of a
// longer word. For "GL_ARB_shadow" in "GL_ARB_shadow_ambient GL_ARB_shadow", the hit at 0 is
// followed by '_' and fails. The next search, from one past it, finds offset 22, after a blank and
// before the end, and answers true. Null text, a null name or an empty name answer false.
bool HasWholeExtensionWord(const char* extensions, const char* name) {
  if (!extensions || !name || !*name) return false;
  size_t n = std::strlen(name);
  for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name)) {
    bool starts = p == extensions || p[-1] == ' ';
    bool ends = p[n] == ' ' || p[n] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

int HasGLExtension(const char* name) { return HasWholeExtensionWord(ExtensionText(), name) ? 1 : 0; }

void LoadGLEntryPoints() {
  const char* extensions = ExtensionText();
  // Without extension text nothing is loaded and the table stays as it was.
  if (!extensions) return;
  GLEntryPointTable& t = GLEntryPoints;
  // Both set tests here are plain substring searches rather than the whole-word test of
  // HasGLExtension. The buffer-object functions are loaded under the multitexture test.
  if (std::strstr(extensions, "GL_ARB_multitexture")) {
    Load(t.glActiveTextureARB, "glActiveTextureARB");
    Load(t.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    Load(t.glClientActiveTextureARB, "glClientActiveTextureARB");
    Load(t.glGenBuffersARB, "glGenBuffersARB");
    Load(t.glBindBufferARB, "glBindBufferARB");
    Load(t.glBufferDataARB, "glBufferDataARB");
    Load(t.glDeleteBuffersARB, "glDeleteBuffersARB");
    Load(t.glMapBufferARB, "glMapBufferARB");
    Load(t.glUnmapBufferARB, "glUnmapBufferARB");
    Load(t.glGetBufferParameterivARB, "glGetBufferParameterivARB");
  }
  if (std::strstr(extensions, "GL_ARB_fragment_program")) {
    Load(t.glCreateProgramObjectARB, "glCreateProgramObjectARB");
    Load(t.glDeleteObjectARB, "glDeleteObjectARB");
    Load(t.glCreateShaderObjectARB, "glCreateShaderObjectARB");
    Load(t.glShaderSourceARB, "glShaderSourceARB");
    Load(t.glCompileShaderARB, "glCompileShaderARB");
    Load(t.glGetObjectParameterivARB, "glGetObjectParameterivARB");
    Load(t.glAttachObjectARB, "glAttachObjectARB");
    Load(t.glGetInfoLogARB, "glGetInfoLogARB");
    Load(t.glLinkProgramARB, "glLinkProgramARB");
    Load(t.glUseProgramObjectARB, "glUseProgramObjectARB");
    Load(t.glGetUniformLocationARB, "glGetUniformLocationARB");
    Load(t.glUniform1fARB, "glUniform1fARB");
    Load(t.glUniform1iARB, "glUniform1iARB");
  }
}

void LoadFramebufferExtension() {
  // The host's lookup answers for every name, so the extension text decides
  // whether these exist at all.
  if (!HasGLExtension("GL_EXT_framebuffer_object")) return;
  GLEntryPointTable& t = GLEntryPoints;
  Load(t.glBindRenderbufferEXT, "glBindRenderbufferEXT");
  Load(t.glDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
  Load(t.glGenRenderbuffersEXT, "glGenRenderbuffersEXT");
  Load(t.glRenderbufferStorageEXT, "glRenderbufferStorageEXT");
  Load(t.glBindFramebufferEXT, "glBindFramebufferEXT");
  Load(t.glDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
  Load(t.glGenFramebuffersEXT, "glGenFramebuffersEXT");
  Load(t.glCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
  Load(t.glFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
  Load(t.glFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
}

// Assigning a fresh table resets every field through its default member initialiser, including
// fields no loader has set.
void ClearGLEntryPoints() { GLEntryPoints = GLEntryPointTable{}; }

// A null name answers false before the lookup, which would hand it to strcmp.
bool GLEntryPointAvailable(const char* name) { return name && Loaded(name); }
