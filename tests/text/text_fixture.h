// Shared set-up of the text tests: one offscreen window for the whole run (the
// font registry and its textures live as long as the GL context), the built-in
// fonts loaded once, and helpers to look at what was drawn.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/offscreen.h"
#include "shell/window.h"
#include "text/builtin_fonts.h"
#include "text/font.h"

constexpr int TEXT_WINDOW_W = 480;
constexpr int TEXT_WINDOW_H = 240;

inline void open_text_window() {
    static bool open = false;
    if (open) return;
    windowed = true;
    flat_projection = true;
    offscreen_reset();
    ASSERT_EQ(create_gl_window(TEXT_WINDOW_W, TEXT_WINDOW_H, "text test"), 1);
    load_builtin_fonts();
    open = true;
}

// The registered font with exactly this name, or null.
inline Font* font_called(const char* name) {
    for (uint32_t i = 0; i < font_count(); ++i)
        if (std::strcmp(registered_fonts[i]->name, name) == 0) return registered_fonts[i];
    return nullptr;
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        open_text_window();
        set_font("normal");
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

// Bounding box of the non-black pixels of the back buffer inside a rectangle;
// empty (right < left) when nothing is lit.
struct InkBox {
    int left, top, right, bottom;  // inclusive pixel bounds
    bool empty() const { return right < left; }
};

inline InkBox ink_box(int x0, int y0, int x1, int y1) {
    std::vector<uint8_t> rgb = offscreen_read_back();
    InkBox box{x1, y1, x0 - 1, y0 - 1};
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * TEXT_WINDOW_W + size_t(x)) * 3];
            if (p[0] | p[1] | p[2]) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    return box;
}

// One quad captured in feedback mode, in client pixels (origin top left, y down).
struct Quad {
    float left, top, right, bottom;
};

// Runs draw in feedback mode and returns the quads that reached the
// rasteriser. Mesa feeds a quad back as two triangles; they are merged again.
template <class Draw>
std::vector<Quad> capture_quads(Draw draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<Quad> polygons;
    bool triangles = true;
    for (GLint i = 0; i < n;) {
        GLenum token = GLenum(buffer[i++]);
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        int count = int(buffer[i++]);
        triangles = triangles && count == 3;
        Quad q{1e9f, 1e9f, -1e9f, -1e9f};
        for (int k = 0; k < count; ++k, i += 2) {
            float x = buffer[i], y = float(TEXT_WINDOW_H) - buffer[i + 1];
            q.left = std::min(q.left, x);
            q.right = std::max(q.right, x);
            q.top = std::min(q.top, y);
            q.bottom = std::max(q.bottom, y);
        }
        polygons.push_back(q);
    }
    if (!triangles || polygons.size() % 2 != 0) return polygons;
    std::vector<Quad> quads;
    for (size_t i = 0; i < polygons.size(); i += 2) {
        const Quad& a = polygons[i];
        const Quad& b = polygons[i + 1];
        quads.push_back({std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                         std::max(a.bottom, b.bottom)});
    }
    return quads;
}
