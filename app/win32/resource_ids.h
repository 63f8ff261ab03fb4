// The numbers shared by the resource script and the Win32 window's code:
// dialog templates, control ids, menu commands, strings and icons. Plain
// macros, because the resource compiler reads this file too.
#pragma once

// Icons, menu and accelerators of the main frame; dialog templates.
#define IDR_MAINFRAME 128
#define IDI_PAGE 129
#define IDD_ABOUTBOX 100
#define IDD_SEARCH_FORM 130
#define IDD_HELP 132

// Controls of the search form (template 130).
#define IDC_START 1000
#define IDC_PATTERNS 1002
#define IDC_FOLDERS 1003
#define IDC_BROWSE 1004
#define IDC_IGNORE_CASE 1005
#define IDC_RECURSE 1010
#define IDC_MASKS 1011
#define IDC_ADD_TITLES 1012
#define IDC_STOP 1013
#define IDC_WORD 1014
// The help box's text field (template 132).
#define IDC_HELP_TEXT 1034

// Children of the main frame.
#define IDC_PROGRESS 101
#define IDW_STATUS_BAR 59393

// Menu commands; each also names its status-bar prompt in the string table.
#define ID_HELP_SHOW 32771
#define ID_VIEW_MATCHING_LINES 32772
#define ID_VIEW_REGULAR_EXPRESSIONS 32773
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_VIEW_STATUS_BAR 59393

// Strings.
#define IDS_APP_TITLE 57344
#define IDS_IDLE_PROMPT 57345
