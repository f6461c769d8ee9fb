// Immediate-mode 2-D primitives, the pixel overlay and the drawn pointer.
#include "shell/draw2d.h"

#include <GL/gl.h>

#include <cmath>

#include "shell/input.h"
#include "shell/window.h"
#include "util/numbers.h"

// Keeps a huge radius from asking for billions of vertices.
static const int MAX_CIRCLE_SEGMENTS = 1 << 16;

static void set_colour(uint32_t colour) {
    glColor3ub(GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour));
}

void overlay_begin() {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    const int h = screen_height;
    // A minimised window's viewport (0 x 1) would make an empty box and leave a
    // GL error pending: the box is at least 1 pixel each way and 1 unit deep.
    const int vw = vp[2] > 0 ? vp[2] : 1, vh = vp[3] > 0 ? vp[3] : 1;
    const int depth = h / 2 > 0 ? h / 2 : 1;
    glOrtho(vp[0], vp[0] + vw, h - vp[1], h - vp[1] - vh, depth, -depth);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_DEPTH_TEST);
}

void overlay_end() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

void draw_point(double x, double y, uint32_t colour) {
    glBegin(GL_POINTS);
    set_colour(colour);
    glVertex2d(x, y);
    glEnd();
}

void draw_line(double x1, double y1, double x2, double y2, uint32_t colour) {
    const bool lit = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    set_colour(colour);
    glVertex2d(x1, y1);
    glVertex2d(x2, y2);
    glEnd();
    if (lit) glEnable(GL_LIGHTING);
}

void fill_rect(double x, double y, double width, double height, uint32_t colour) {
    glBegin(GL_QUADS);
    set_colour(colour);
    glVertex2d(x, y);
    glVertex2d(x + width, y);
    glVertex2d(x + width, y + height);
    glVertex2d(x, y + height);
    glEnd();
}

void draw_circle(double cx, double cy, double radius, uint32_t colour) {
    // NaN (a negative radius) saturates to 0 and so to one segment.
    int n = saturate_pixel(5.0 * std::sqrt(radius / units_per_pixel()));
    if (n < 1) n = 1;
    if (n > MAX_CIRCLE_SEGMENTS) n = MAX_CIRCLE_SEGMENTS;
    const double step = 2.0 * M_PI / n;
    glBegin(GL_LINE_LOOP);
    set_colour(colour);
    double a = 0.0;
    for (int i = 0; i <= n; ++i) {
        glVertex2d(cx + radius * std::sin(a), cy + radius * std::cos(a));
        a += step;
    }
    glEnd();
}

double units_per_pixel() {
    GLint vp[4];
    GLdouble p[16], mv[16], m[16];
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    // m = p x mv, column-major: element (row r, column c) at index 4c + r.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += p[4 * k + r] * mv[4 * c + k];
            m[4 * c + r] = s;
        }
    for (int r = 0; r < 4; ++r) {
        m[r] *= vp[2] / 2.0;
        m[4 + r] *= vp[3] / 2.0;
    }
    return 1.0 / std::sqrt(std::fabs(m[0] * m[5] - m[4] * m[1]));
}

void draw_pointer(float grey) {
    const bool lit = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    const int w = screen_width;
    const float px = float(mouse_x + 0.1), py = float(mouse_y + 0.1);
    glBegin(GL_LINES);
    glColor3f(grey, grey, grey);
    glVertex2f(px, py);
    glVertex2f(float(mouse_x + w / 200), py);
    glVertex2f(px, py);
    glVertex2f(px, float(mouse_y + w / 200));
    glVertex2f(px, py);
    glVertex2f(float(mouse_x + w / 100), float(mouse_y + w / 100));
    glEnd();
    if (lit) glEnable(GL_LIGHTING);
}
