#pragma once

#include <QString>

#include <functional>

// The application's one report of errors that escape a handler: a modal box
// with the stop icon and one OK button, titled with the application title.

// The message with a final "." added when its last character has a greater
// code than "." (a letter, a digit, ":", "?", "]"...); an empty one stays empty.
QString WithFinalStop(const QString& message);

// The program file's name without its folder, cut before its first ".",
// capitalised: "tabuscan" and "TABUSCAN.EXE" both give "Tabuscan".
QString ApplicationTitle(const QString& programPath);

void ShowErrorBox(const QString& message);

// Runs a handler; an error that escapes it is shown in the error box.
void ReportErrors(const std::function<void()>& handler);

// Tests take the place of the box so that none of them waits on it; an empty
// function puts the box back.
using ErrorBoxPresenter = std::function<void(const QString& title, const QString& text)>;
void SetErrorBoxPresenter(ErrorBoxPresenter presenter);
