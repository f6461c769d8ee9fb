// Shared set-up of the shell tests: a fresh offscreen window and input state,
// and GL feedback capture to see the exact vertices a primitive emits.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shell/input.h"
#include "shell/offscreen.h"
#include "shell/window.h"

// A window of w x h client pixels, default settings, input cleared.
inline void open_test_window(int w, int h) {
    windowed = true;
    flat_projection = true;
    offscreen_reset();
    ASSERT_EQ(create_gl_window(w, h, "shell test"), 1);
    ASSERT_EQ(screen_width, w);
    ASSERT_EQ(screen_height, h);
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { open_test_window(320, 240); }
    void TearDown() override {
        windowed = true;
        flat_projection = true;
    }
};

// One primitive captured in feedback mode: its vertices in client pixels
// (origin top left, y down).
struct Primitive {
    GLenum token;  // GL_POINT_TOKEN, GL_LINE_TOKEN (or reset), GL_POLYGON_TOKEN
    std::vector<std::pair<float, float>> vertices;
};

// Runs draw in feedback mode and returns what reached the rasteriser.
template <class Draw>
std::vector<Primitive> capture(Draw draw) {
    std::vector<GLfloat> buffer(1 << 18);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<Primitive> out;
    const float h = float(screen_height);
    auto vertex = [&](GLint& i) {
        std::pair<float, float> v{buffer[i], h - buffer[i + 1]};
        i += 2;
        return v;
    };
    for (GLint i = 0; i < n;) {
        const GLenum token = GLenum(buffer[i++]);
        Primitive p{token, {}};
        if (token == GL_POINT_TOKEN) {
            p.vertices.push_back(vertex(i));
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            p.token = GL_LINE_TOKEN;
            p.vertices.push_back(vertex(i));
            p.vertices.push_back(vertex(i));
        } else if (token == GL_POLYGON_TOKEN) {
            const int count = int(buffer[i++]);
            for (int k = 0; k < count; ++k) p.vertices.push_back(vertex(i));
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        out.push_back(p);
    }
    return out;
}
