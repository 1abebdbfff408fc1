# Checks an S3 query-signed link with botocore's signer: prints "accepted" when
# the link's signature is the one botocore makes for the same request.
import sys, datetime
from urllib.parse import urlsplit, parse_qsl, urlencode
import botocore.auth, botocore.credentials, botocore.awsrequest
url, key, secret = sys.argv[1:4]
parts = urlsplit(url)
query = dict(parse_qsl(parts.query, keep_blank_values=True))
given = query.pop("X-Amz-Signature", "")
when = datetime.datetime.strptime(query["X-Amz-Date"], "%Y%m%dT%H%M%SZ")
region = query["X-Amz-Credential"].split("/")[2]
botocore.auth.get_current_datetime = lambda: when
signer = botocore.auth.S3SigV4QueryAuth(botocore.credentials.Credentials(key, secret), "s3", region,
                                        expires=int(query["X-Amz-Expires"]))
request = botocore.awsrequest.AWSRequest("GET", f"{parts.scheme}://{parts.netloc}{parts.path}")
signer.add_auth(request)
made = dict(parse_qsl(urlsplit(request.url).query)).get("X-Amz-Signature")
print("accepted" if made == given else "refused")
