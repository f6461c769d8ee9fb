#include "shell/blend.h"

#include <GL/gl.h>

void blend_begin_brighten() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
}

void blend_begin_invert() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
}

void blend_end() { glDisable(GL_BLEND); }

void draw_line_loop(const double* xy, int n, uint32_t colour) {
    glBegin(GL_LINE_LOOP);
    glColor3ub(GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour));
    for (int i = 0; i < n; i++) glVertex2d(xy[2 * i], xy[2 * i + 1]);
    glEnd();
}

void draw_line_strip_rgb(const double* xy, int n, float red, float green, float blue) {
    glBegin(GL_LINE_STRIP);
    glColor3f(red, green, blue);
    for (int i = 0; i < n; i++) glVertex2d(xy[2 * i], xy[2 * i + 1]);
    glEnd();
}
