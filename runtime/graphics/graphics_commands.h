// The 2D graphics commands: the language's drawing vocabulary.
//
// Plain functions over doubles and engine strings that convert the
// program's numbers (integers truncated toward zero, positions and sizes to
// single precision, colours 0xBBGGRR as the low 32 bits of the truncated
// value) and forward to the renderer behind `Renderer`. Image names are
// resolved through the packed media archive into the command's own buffer;
// the caller's string is never written. Slot, frame, font, layer and target
// numbers are range-checked: out of range does nothing or answers 0. With no
// renderer every command does nothing and answers 0.
//
// Own operations: the box-overlap test, the blend mode, the cross-fade
// between two backgrounds and the background load with its trace lines in
// the error log. Compiled with the program's binding (it calls the
// renderer, ShowFrame and the 3D renderer's shadow-pass end). Main thread.
#pragma once

#include <cstdint>

#include "runtime/engine_string.h"

// The font of the text commands and the cell-size query, 0..31.
extern int32_t CurrentFont;

double BoxesOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2);
void ClearDisplay();
void SetBlendMode(double mode);
void CrossFadeBackground(const EngineString& name);
void PrintText(const EngineString& text, double x, double y);
void PrintNumber(double number, double x, double y);
void DrawAnimFrame(double slot, double frame, double x, double y);
void DrawAnimFrameRotoZoom(double slot, double frame, double x, double y, double angle, double zoom);
void DrawAnimFrameStretched(double slot, double frame, double x, double y, double width, double height);
double CollideAnimFrames(double slot1, double frame1, double x1, double y1, double slot2, double frame2, double x2,
                         double y2);
void SetSmoothing(double flag);
void DrawSpriteRotated(double slot, double x, double y, double angle);
void DrawSpriteRotoZoom(double slot, double x, double y, double angle, double zoom);
void PutSprite(double slot, double x, double y);
void DrawSpriteStretched(double slot, double x, double y, double width, double height);
void DrawSpriteZoomed(double slot, double x, double y, double zoomX, double zoomY);
void CaptureSprite(double slot, double x, double y, double width, double height);
void GrabBackground();
void LoadBackground(const EngineString& name);
void SelectFont(double font);
void SetTransparentColour(double colour);
void LoadFontImage(const EngineString& name, double font);
void LOADSPRITE(const EngineString& name, double slot);
void LoadAnimation(const EngineString& name, double slot, double cellWidth, double cellHeight);
void LoadNormalMap(const EngineString& name, double slot);
void SaveScreen(const EngineString& name);
void WriteSpriteFile(const EngineString& name, double slot);
double CollideSprites(double slot1, double x1, double y1, double slot2, double x2, double y2);
void PutLine(double x1, double y1, double x2, double y2, double colour);
void PutPixel(double x, double y, double colour);
void FillRect(double x, double y, double width, double height, double colour);
double ReadPixel(double x, double y);
void QuerySpriteSize(double slot, double& width, double& height);
void GetFontCellSize(double& width, double& height);
void QueryScreenSize(double& width, double& height);
void SetViewport(double x, double y, double width, double height);
void CreateRenderTarget(double target, double slot, double width, double height);
void UseRenderTarget(double target);
void BeginPolygon(double slot);
void AddPolygonVertex(double x, double y, double u, double v, double colour);
void EndPolygon();
void SetFrameRate(double fps);
double IsFullscreen();

// Start-up's font steps: the built-in font, then "smalfont.bmp", as font 0,
// and "Loading..." in the middle of the screen (the caller shows the frame).
void ShowLoadingText();
