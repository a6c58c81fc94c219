/* Identifiers of the page's resources, shared by the resource script and the page's code. Plain
   preprocessor definitions, so the resource compiler reads them too. */
#ifndef VELMORA_PAGE_RESOURCE_IDS_H
#define VELMORA_PAGE_RESOURCE_IDS_H

#define IDD_PCM_FORMAT_PAGE 101
#define IDS_PCM_FORMAT_PAGE_TITLE 1

/* The radio buttons of the format settings dialog; group boxes carry no id (-1). */
#define IDC_RATE_8000 1000
#define IDC_RATE_11025 1001
#define IDC_RATE_22050 1002
#define IDC_RATE_32000 1003
#define IDC_RATE_44100 1004
#define IDC_RATE_48000 1005
#define IDC_BITS_8 1006
#define IDC_BITS_16 1007
#define IDC_CHANNELS_1 1008
#define IDC_CHANNELS_2 1009

#endif
