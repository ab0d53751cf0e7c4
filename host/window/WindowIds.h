// The window's resources and controls, shared by its template and its code.
#pragma once

#define IDD_DIAGNOSTICS 100
#define IDI_PROGRAM 1
#define IDI_VERDICT_OK 11
#define IDI_VERDICT_WARNING 12
#define IDI_VERDICT_FAILURE 13
#define IDI_VERDICT_NOT_APPLICABLE 14

#define IDC_SERVER_LABEL 1000
#define IDC_SERVER 1001
#define IDC_ROLE_LABEL 1002
#define IDC_ROLE 1003
#define IDC_ROLE_TEXT 1004
#define IDC_STEP 1005
#define IDC_PROGRESS 1006
#define IDC_CANCEL_RUN 1007
#define IDC_AREAS_LABEL 1008
#define IDC_AREAS 1009
#define IDC_DETAILS_LABEL 1010
#define IDC_DETAILS 1011
#define IDC_FIX_LABEL 1012
#define IDC_FIX 1013
#define IDC_SAVE 1014
#define IDC_COPY 1015
#define IDC_BUNDLE 1016
#define IDC_CLOSE 1017
#define IDC_STATUS 1018
