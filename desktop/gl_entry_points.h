// GLEntryPoints: the OpenGL extension entry points of this process.
//
// One pointer per entry point, null until OpenGLPrismel::CreateScreen loads
// it and null for good when the driver does not offer it. Every user tests
// its pointer and takes its fall-back path when it is null. Relies on the
// OpenGL headers for the pointer types.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

struct GLEntryPointTable {
  // Multitexture and vertex buffers ("GL_ARB_multitexture").
  PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
  PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
  PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
  PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
  PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
  PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
  PFNGLMAPBUFFERARBPROC glMapBufferARB = nullptr;
  PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB = nullptr;
  PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB = nullptr;

  // Shader objects ("GL_ARB_fragment_program").
  PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB = nullptr;
  PFNGLDELETEOBJECTARBPROC glDeleteObjectARB = nullptr;
  PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB = nullptr;
  PFNGLSHADERSOURCEARBPROC glShaderSourceARB = nullptr;
  PFNGLCOMPILESHADERARBPROC glCompileShaderARB = nullptr;
  PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB = nullptr;
  PFNGLATTACHOBJECTARBPROC glAttachObjectARB = nullptr;
  PFNGLGETINFOLOGARBPROC glGetInfoLogARB = nullptr;
  PFNGLLINKPROGRAMARBPROC glLinkProgramARB = nullptr;
  PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB = nullptr;
  PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB = nullptr;
  PFNGLUNIFORM1FARBPROC glUniform1fARB = nullptr;
  PFNGLUNIFORM1IARBPROC glUniform1iARB = nullptr;

  // Framebuffer objects ("GL_EXT_framebuffer_object").
  PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT = nullptr;
  PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT = nullptr;
  PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT = nullptr;
  PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT = nullptr;
  PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT = nullptr;
  PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT = nullptr;
  PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT = nullptr;
};

extern GLEntryPointTable GLEntryPoints;

// True when the name is offered as a whole word of the extension text: at
// its start or after a blank, and followed by a blank or its end.
bool HasWholeExtensionWord(const char* extensions, const char* name);
// The same test on the current context's GL_EXTENSIONS text.
int HasGLExtension(const char* name);

// Fills the table from the current context's extension text: the
// multitexture set when the text contains "GL_ARB_multitexture", the shader
// set when it contains "GL_ARB_fragment_program". The host's lookup answers
// for any name, so an entry point the text does not offer stays null.
void LoadGLEntryPoints();
// The framebuffer-object set, loaded when the driver offers the extension.
void LoadFramebufferExtension();
// Every pointer back to null.
void ClearGLEntryPoints();
// True when the entry point of that exact name was loaded into the table
// (the host's lookup itself cannot tell a missing entry point).
bool GLEntryPointAvailable(const char* name);
