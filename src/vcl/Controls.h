// The few controls whose behaviour Qt's widgets lack out of the box.
#pragma once

#include <QGroupBox>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <vector>

class QRadioButton;

namespace Vcl {

// A slider that can mark a selection range along its groove.
class TTrackBar : public QSlider {
public:
    explicit TTrackBar(QWidget* parent);
    void SetSelection(int start, int end);
    int SelStart() const { return selStart_; }
    int SelEnd() const { return selEnd_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int XOfValue(int value) const;
    int selStart_ = 0, selEnd_ = 0;
};

// A spin edit whose field can refuse typing, pasting and cutting while its
// arrows and the Up and Down keys still step the value.
class TSpinEdit : public QSpinBox {
public:
    explicit TSpinEdit(QWidget* parent);
    void SetEditorEnabled(bool enabled);
    bool EditorEnabled() const;
    QLineEdit* Editor() const { return lineEdit(); }
};

// A captioned group of radio buttons, one column, always one selected.
class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const { return items_[std::size_t(index)]; }

private:
    std::vector<QRadioButton*> items_;
};

}  // namespace Vcl
