#pragma once
// Document detection: finds paper documents lying under the document camera, and the line tools used by
// the edge refinement of the deskew code.
//
// Every function is stateless, runs on the caller's thread and may be called from several threads at
// once. None throws: OpenCV errors are caught and reported through the failure result given below.
//
// Rotated rectangles are in the pixel coordinates of the full-size input frame; their angle is brought
// into (-45, 45] by imaging::NormalizeRectAngle, so results do not depend on the OpenCV release.
#include <vector>

#include <opencv2/core.hpp>

namespace imaging {

// One straight line: x·cos(theta) + y·sin(theta) = rho.
struct DocumentLine {
    cv::Point2f direction;  // unit direction of the line
    cv::Point2f point;      // a point on the line
    double theta = 0.0;     // angle of the line's normal, radians
    double rho = 0.0;       // signed distance of the line from the origin
    double score = 0.0;     // Hough peak height 0..255 for a detected line, 0 for a constructed one
};

// A corner of a refined document outline with its angle about the outline's centroid (radians, 0..2π).
struct DocumentCorner {
    cv::Point2f point;
    double angle = 0.0;
};

// Parameters shared by the detectors:
//   medianK  median aperture (odd, >= 3); callers pass 9.
//   sobelK   Sobel aperture (1, 3, 5 or 7); callers pass 3. Also subtracted from each side of a region
//            at working scale before scaling back.
//   scale    working scale; values below 0.1 count as 0.1. Callers pass 0.2.
//   minArea  minimum document area as a fraction of the frame area (first pass uses at least 0.0325).
//   image    8-bit frame, one or three channels.
//   k        edge sensitivity (square-rooted standard deviations above the mean gradient); callers pass 8.

// One rotated rectangle per document found, in list order. Clears *out first. Returns true when at least
// one region was found; false for an empty/unsuitable image, no region, a null out or an OpenCV error.
bool FindDocumentRegions(std::vector<cv::RotatedRect>* out, int medianK, int sobelK, float scale,
                         float minArea, cv::Mat image, double k);
// Same as FindDocumentRegions.
bool DetectAllDocuments(std::vector<cv::RotatedRect>* out, int medianK, int sobelK, float scale,
                        float minArea, cv::Mat image, double k);

// The minimum-area rectangle around all documents found. On false (nothing found, empty image, null out,
// OpenCV error) *out is left untouched.
bool FindDocumentBounds(cv::RotatedRect* out, int medianK, int sobelK, float scale, float minArea,
                        cv::Mat image, double k);
// Same as FindDocumentBounds.
bool DetectDocument(cv::RotatedRect* out, int medianK, int sobelK, float scale, float minArea, cv::Mat image,
                    double k);

// Joins candidate regions whose upright bounding boxes overlap by at least half of either box: the later
// region's points are appended to the earlier one's and it leaves the list, and the scan starts again from
// the first pair, until a whole pass joins nothing.
void MergeOverlappingRegions(std::vector<std::vector<cv::Point>>& regions);

// rr when it lies within its upright bounding box; when a corner of rr sticks out of the box by more than
// half of rr's shorter side, the box itself as an upright rectangle (angle 0).
cv::RotatedRect ValidateRegionRect(cv::RotatedRect rr, cv::Rect box);

// Closes a contour that runs off one image corner along the two borders and draws it into mask (8-bit,
// one channel): filled with 255, or with erase set, outlined at thickness 3 and filled with 0. A contour
// that touches no corner is drawn unchanged. False for an empty contour or an unsuitable mask.
bool CloseCornerPiece(cv::Mat& mask, bool erase, const std::vector<cv::Point>& contour);

// Hough transform of a two-level 8-bit one-channel image over the angles thetaMin + i·thetaStep
// (thetaMax itself excluded), distances in steps of rho. Appends at most one line to *out: the strongest
// local peak whose vote reaches threshold. Appends nothing for an all-zero accumulator, no peak at the
// threshold, an angle window under two steps, non-positive steps, an unsuitable image or a null out.
void HoughBestLine(const cv::Mat& image, std::vector<DocumentLine>* out, int threshold, double rho,
                   double thetaStep, double thetaMin, double thetaMax);

// The line through (x1, y1) and (x2, y2), score 0. For two equal points the direction is not finite.
DocumentLine LineFromPoints(float x1, float y1, float x2, float y2);

// Intersection of two lines (only theta and rho are used). Parallel lines give non-finite coordinates.
cv::Point2f IntersectLines(const DocumentLine& l1, const DocumentLine& l2);

// (x, y) turned about r's centre by r.angle degrees.
cv::Point2f RotatePoint(cv::RotatedRect r, float x, float y);

// r's four corners (top-left, top-right, bottom-right, bottom-left in r's own frame) and the first again,
// each turned by RotatePoint and rounded to the nearest integer.
std::vector<cv::Point> RotatedRectOutline(cv::RotatedRect r);

// Strict weak orders: descending score; ascending corner angle.
bool CompareLineScore(const DocumentLine& a, const DocumentLine& b);
bool CompareCornerAngle(const DocumentCorner& a, const DocumentCorner& b);

}  // namespace imaging
