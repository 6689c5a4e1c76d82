#pragma once

#include "core/canvas_history.h"
#include "core/sprite_canvas.h"
#include "core/sprite_code.h"
#include "editors/sprite_variants.h"

#include <QDialog>

#include <memory>

class BackgroundRead;
class Clipboard;
class MessageBox;
class DrawingArea;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

// The window of a sprite editor: the 8 × 8 canvas with its preview, two pens,
// the code box with Copy and Clear, and per variant the colour swatches or the
// size row. The window is built afresh at every opening; the layer bits of the
// writer belong to the tool and outlive it, as does the clipboard Copy uses.
//
// The sprite is a SpriteCanvas value that the window holds: every handler
// changes that value and then shows it on picSprite and picPreview, and the
// code text is written from it, never from what the surfaces show.
//
// Beyond what the window description has, the keyboard and a dropped file
// edit the sprite: keys on the canvas shift, mirror, turn and invert it,
// Ctrl+Z undoes a change and Ctrl+Shift+Z or Ctrl+Y redoes it, and a picture
// dropped on the window paints it. Each press-drag-release on the canvas,
// Clear, read-back, drop and key edit is one change; the history lasts as
// long as the window.
class SpriteEditor : public QDialog
{
    Q_OBJECT

public:
    // A picture dropped on the window that cannot be read is told through
    // `messageBox`, naming the file and the reason.
    SpriteEditor(const SpriteVariant& variant, SpriteLayers& layerBits, Clipboard& clipboard,
                 MessageBox& messageBox, QWidget* owner);
    ~SpriteEditor() override;

    // Canvas to text: updates the layer bits from the cells and rewrites txtCode.
    void ConverttoText();
    // Text to canvas: fills every cell from the text in txtCode if it holds enough digits.
    void ConverttoPict();

    // Whether a dropped picture is being read. That runs off the window's
    // thread; another drop, or closing the window, abandons it.
    bool loading() const { return m_reading != nullptr; }
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Form_Load();
    void picSprite_MouseDown(int button, int shift, float x, float y);
    void picSprite_MouseMove(int button, int shift, float x, float y);
    void picSprite_MouseUp(int button, int shift, float x, float y);
    void cmdClear_Click();
    void txtCode_DblClick();
    void cmdClipboard_Click();
    // picWhite_MouseUp, picLight_MouseUp, picDark_MouseUp, picBlack_MouseUp
    // and picMask_MouseUp: the swatches differ only in the colour they carry,
    // so the five share this one body, which gives the pen of the button
    // released (left or right) the swatch's colour.
    void swatch_MouseUp(const ColourSwatch& swatch, int button);

    // The edit keys on the canvas: arrows, H, V, R, I. Returns whether the key was one.
    bool applyEditKey(int key, Qt::KeyboardModifiers modifiers);
    // Undo and redo, wherever the focus is but in the code box, which keeps
    // its own text keys. Returns whether the key was one of theirs.
    bool applyHistoryKey(int key, Qt::KeyboardModifiers modifiers);
    // A picture file dropped anywhere on the window, the code box included:
    // its top-left 8 × 8 pixels in the nearest colours become the sprite.
    void paintDroppedPicture(const QString& path);
    // A file dragged over the code box is taken as a picture for the sprite.
    bool handleCodeBoxDrop(QDropEvent* event);

    void buildCodeBox();
    void buildPens();
    void buildCanvas();
    void buildSizeRow();
    void connectHandlers();

    // Paints the cell under (x, y), in canvas units, with the pen of `button`.
    void paintWithPen(int button, float x, float y);
    // Draws m_canvas on both surfaces.
    void showCanvas();
    // Draws the cell (x, y) as the pen has just painted it.
    void showPaintedCell(int x, int y);
    // Makes `canvas` the sprite: shown, and the code text written from it.
    void showAndWrite(const SpriteCanvas& canvas);
    // Records what a handler has changed, once it has run, as one change.
    void recordChange();
    void applyEdit(SpriteEdit edit);
    void undo();
    void redo();

    const SpriteVariant& m_variant;
    SpriteLayers& m_layerBits;
    Clipboard& m_clipboard;
    MessageBox& m_messageBox;
    SpriteCanvas m_canvas;
    CanvasHistory m_history;
    std::unique_ptr<BackgroundRead> m_reading;

    QPlainTextEdit* txtCode;
    QLabel* lblHelp;
    DrawingArea* picPreview;
    DrawingArea* picPen;
    DrawingArea* picPen2;
    QPushButton* cmdClipboard;
    QPushButton* cmdClear;
    DrawingArea* picSprite;
};
