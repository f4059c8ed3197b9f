// Labels that fit their text, the way an auto-sized label does. A label
// that is not on the screen (in a hidden window or panel) keeps its text
// and is fitted when it is next shown: its font and text layout cost
// nothing until someone can see them.
#pragma once

class QLabel;
class QString;

// Sets the label's text and fits the label to it; the size is only worked
// out again when the length changes, which is enough for the fixed-pitch
// displays.
void SetAutoSizeCaption(QLabel* label, const QString& text);

// Fits the label to its present text (now, or when it is next shown).
void FitToText(QLabel* label);
