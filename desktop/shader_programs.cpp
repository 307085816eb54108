// Shader programs: 255 slots of GLSL vertex and fragment shader pairs,
// loaded from text files, compiled and linked through the ARB shader-object
// entry points, selected for the following drawing and given float
// uniforms by name. Without the entry points loading fails and says so
// once. A missing or unreadable file skips its stage; compiler and linker
// logs reach the caller's callback, always terminated.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl_entry_points.h"
#include "graphics3d/object_file_io.h"
#include "prismel3d.h"

uint8_t ShaderWarningPending = 1;

namespace {

// True when the object compiled (compiled) or linked; otherwise its log
// goes to the callback.
bool CheckShaderObject(GLhandleARB object, bool compiled, ShaderErrorCallback callback) {
  const GLEntryPointTable& gl = GLEntryPoints;
  GLint status = 0;
  if (gl.glGetObjectParameterivARB)
    gl.glGetObjectParameterivARB(object, compiled ? GL_OBJECT_COMPILE_STATUS_ARB : GL_OBJECT_LINK_STATUS_ARB,
                                 &status);
  if (status != 0) return true;
  if (callback) {
    GLint length = 0;
    if (gl.glGetObjectParameterivARB) gl.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length < 1) length = 1;
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    if (gl.glGetInfoLogARB) gl.glGetInfoLogARB(object, length, nullptr, log.data());
    log.back() = '\0';
    callback(log.data());
  }
  return false;
}

void DeleteObject(uint32_t& name) {
  if (name != 0 && GLEntryPoints.glDeleteObjectARB) GLEntryPoints.glDeleteObjectARB(name);
  name = 0;
}

}  // namespace

bool Prismel3D::LoadShader(int slot, const char* vertexFile, const char* fragmentFile,
                           ShaderErrorCallback callback) {
  if (!ValidShaderSlot(slot)) return false;
  const GLEntryPointTable& gl = GLEntryPoints;
  if (!gl.glCreateShaderObjectARB || !gl.glCompileShaderARB || !gl.glLinkProgramARB || !gl.glShaderSourceARB ||
      !gl.glCreateProgramObjectARB || !gl.glAttachObjectARB) {
    if (callback && ShaderWarningPending == 1) {
      ShaderWarningPending = 0;
      callback("No OpenGL 2.0 Shader Support");
    }
    return false;
  }
  ReleaseShader(slot);
  ShaderSlot& s = shaders[slot];

  const struct {
    const char* file;
    GLenum type;
    uint32_t* object;
  } stages[2] = {{vertexFile, GL_VERTEX_SHADER_ARB, &s.vertexShader},
                 {fragmentFile, GL_FRAGMENT_SHADER_ARB, &s.fragmentShader}};
  for (const auto& stage : stages) {
    if (!stage.file) continue;
    ObjectFileBytes bytes;
    if (ReadObjectFile(stage.file, bytes) != ObjectFileRead::kOk) continue;
    // The source as a terminated text (a NUL inside it ends it early).
    const std::string source(reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
    const GLhandleARB object = gl.glCreateShaderObjectARB(stage.type);
    *stage.object = object;
    const GLcharARB* text = source.c_str();
    gl.glShaderSourceARB(object, 1, &text, nullptr);
    gl.glCompileShaderARB(object);
    CheckShaderObject(object, true, callback);
  }
  if (s.vertexShader == 0 && s.fragmentShader == 0) return false;
  s.program = gl.glCreateProgramObjectARB();
  if (s.vertexShader != 0) gl.glAttachObjectARB(s.program, s.vertexShader);
  if (s.fragmentShader != 0) gl.glAttachObjectARB(s.program, s.fragmentShader);
  gl.glLinkProgramARB(s.program);
  return CheckShaderObject(s.program, false, callback);
}

void Prismel3D::UseShader(int n) {
  if (!GLEntryPoints.glUseProgramObjectARB) return;
  currentShader = n;
  GLhandleARB program = ValidShaderSlot(n) ? shaders[n].program : 0;
  GLEntryPoints.glUseProgramObjectARB(program);
}

void Prismel3D::SetShaderUniform(const char* name, float value) {
  const GLEntryPointTable& gl = GLEntryPoints;
  if (!name || !gl.glGetUniformLocationARB || !gl.glUniform1fARB || !ValidShaderSlot(currentShader)) return;
  const uint32_t program = shaders[currentShader].program;
  if (program == 0) return;
  const GLint location = gl.glGetUniformLocationARB(program, name);
  if (location != -1) gl.glUniform1fARB(location, value);
}

void Prismel3D::ReleaseShader(int n) {
  if (!ValidShaderSlot(n)) return;
  ShaderSlot& s = shaders[n];
  DeleteObject(s.program);
  DeleteObject(s.vertexShader);
  DeleteObject(s.fragmentShader);
}
